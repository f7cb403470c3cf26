#include "archive/archivrename.h"

#include "archive/export.h"
#include "archive/filewrite.h"
#include "base/charclass.h"
#include "base/folderlisting.h"
#include "logs/logfilename.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>

#include <filesystem>
#include <system_error>

using namespace Qt::StringLiterals;

namespace qm {

namespace {

// Where the date ends, and the description if one follows it.
struct DatedStem {
    qsizetype base_end;
    qsizetype desc_begin = -1;
    qsizetype desc_end = -1;
};

// "(?P<base>.+?\s\((?:Chatlog|Combatlog)\)\s\d{4}-\d{2}-\d{2})(?:\s(?P<desc>.+))?" at the start
// of the stem. The owner is lazy, so the first place where the rest fits decides; the owner
// and the description cannot run over a line break.
std::optional<DatedStem> match_dated_stem(QStringView stem)
{
    qsizetype date_len = 0;
    const auto start = match_log_name_start(stem, [&](const LogNameStart& at) {
        date_len = match_date_at(stem, at.rest);
        return date_len != 0;
    });
    if (!start)
        return std::nullopt;
    const qsizetype n = stem.size();
    DatedStem m{start->rest + date_len};
    if (m.base_end < n && is_space(stem[m.base_end].unicode())) {
        qsizetype end = m.base_end + 1;
        while (end < n && stem[end] != u'\n')
            ++end;
        if (end > m.base_end + 1) {
            m.desc_begin = m.base_end + 1;
            m.desc_end = end;
        }
    }
    return m;
}

constexpr QStringView TARGET_EXISTS = u"Eine andere Datei dieses Namens gibt es schon.";

// On a file system that ignores letter case, a name that differs from the file's own only in
// case finds the file itself. The folder listing tells: another file of that exact name would
// be listed.
bool is_own_case_variant(const QString& from, const QString& to)
{
    if (from.compare(to, Qt::CaseInsensitive) != 0)
        return false;
    const QFileInfo target(to);
    const QStringList names = target.dir().entryList(QDir::AllEntries | QDir::Hidden |
                                                     QDir::System | QDir::NoDotAndDotDot);
    return !names.contains(target.fileName(), Qt::CaseSensitive);
}

}  // namespace

QString rename_prefill(QStringView stem)
{
    const std::optional<DatedStem> m = match_dated_stem(stem);
    if (!m || m->desc_begin < 0)
        return {};
    return stem.sliced(m->desc_begin, m->desc_end - m->desc_begin).toString();
}

std::optional<QString> renamed_stem(QStringView stem, QStringView description)
{
    const std::optional<DatedStem> m = match_dated_stem(stem);
    if (!m)
        return std::nullopt;
    QString out = stem.first(m->base_end).toString();
    if (!description.isEmpty())
        out += u' ' + description;
    return out;
}

QString rename_menu_text(qsizetype count)
{
    if (count > 1)
        return u"Beschreibung von "_s + QString::number(count) + u" Logs ändern"_s;
    return RENAME_DIALOG_TITLE.toString();
}

QString rename_prompt_text(const QStringList& paths, const OsConventions& os)
{
    if (paths.size() > 1)
        return u"Neue Beschreibung für "_s + QString::number(paths.size()) + u" Log(s):"_s;
    const QStringView name = paths.isEmpty() ? QStringView() : os.file_name(paths.front());
    return u"Neue Beschreibung für:\n"_s + file_stem(name);
}

std::optional<QString> rename_through_temporary(const QString& from, const QString& to)
{
    const QString dir = QFileInfo(from).path();
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString temp = QDir(dir).filePath(
            u".qm-rename-"_s + QString::number(QRandomGenerator::global()->generate(), 16));
        if (QFileInfo(temp).exists() || QFileInfo(temp).isSymLink())
            continue;
        QFile file(from);
        if (!file.rename(temp))
            return file.errorString();
        QFile moved(temp);
        if (moved.rename(to))
            return std::nullopt;
        const QString error = moved.errorString();
        QFile back(temp);
        if (!back.rename(from))
            return error + u" ("_s + temp + u")"_s;
        return error;
    }
    return u"Kein freier vorübergehender Name."_s;
}

std::optional<QString> rename_without_replacing(const QString& from, const QString& to,
                                                const OsConventions& os)
{
    if (from == to)
        return std::nullopt;
    const QStringView to_name = os.file_name(to);
    if (std::optional<QString> problem = file_name_problem(to_name, os))
        return problem;
    // The last component alone says nothing about the rest: "sub/../../x" ends in a fine name.
    if (QStringView(to).chopped(to_name.size()) !=
        QStringView(from).chopped(os.file_name(from).size()))
        return u"Die Datei bleibt in ihrem Ordner; der neue Name führt in einen anderen."_s;
    // The target is looked at without following a link, and a name the system refuses (too
    // long, say) fails here with the system's reason.
    std::error_code ec;
    const std::filesystem::file_status target =
        std::filesystem::symlink_status(native_fs_path(to), ec);
    if (ec && ec != std::errc::no_such_file_or_directory)
        return QString::fromStdString(ec.message());
    if (std::filesystem::exists(target)) {
        if (!is_own_case_variant(from, to))
            return TARGET_EXISTS.toString();
        return rename_through_temporary(from, to);
    }
    // QFile::rename refuses an existing target itself and, where the system offers it,
    // renames with a no-replace flag, so a file that appears meanwhile is not replaced either.
    QFile file(from);
    if (!file.rename(to))
        return file.errorString();
    return std::nullopt;
}

RenameResult rename_copies(const QStringList& paths, QStringView entered, const OsConventions& os)
{
    RenameResult result;
    const QStringView description = trimmed_view(entered);
    // The description is checked as typed, with the export's rule; the rest of each name is
    // the file's own and stays as it is.
    const std::optional<QString> problem = description_problem(description, os);
    QSet<QString> done;
    for (const QString& path : paths) {
        if (path.isEmpty() || done.contains(path))
            continue;
        done.insert(path);
        const QStringView name = os.file_name(path);
        if (problem) {
            result.errors.append(name + u": "_s + *problem);
            continue;
        }
        const QStringView stem = file_stem(name);
        const QStringView extension = name.sliced(stem.size());
        const std::optional<QString> new_stem = renamed_stem(stem, description);
        if (!new_stem) {
            result.errors.append(name.toString());
            continue;
        }
        const QString new_path = QStringView(path).chopped(name.size()) + *new_stem + extension;
        if (const std::optional<QString> error = rename_without_replacing(path, new_path, os)) {
            result.errors.append(name + u": "_s + *error);
            continue;
        }
        result.renamed.append({path, new_path, archiv_label(*new_stem)});
    }
    return result;
}

QString rename_error_text(const QStringList& errors)
{
    return u"Einige Dateien konnten nicht umbenannt werden:\n"_s + errors.join(u'\n');
}

}  // namespace qm
