#include "archive/charlist.h"

#include "archive/export.h"
#include "archive/filewrite.h"
#include "base/utf8.h"
#include "display/linehtml.h"
#include "logs/chatline.h"
#include "logs/logfilename.h"
#include "logs/logindex.h"
#include "logs/spam.h"
#include "logs/textview.h"

#include <QDir>
#include <QHash>
#include <QSet>

using namespace Qt::StringLiterals;

namespace qm {

namespace {

constexpr char HTML_HEAD[] =
    "<!DOCTYPE html><html lang=\"de\"><head><meta charset=\"UTF-8\"><style>"
    "body{background:#0b0e16;color:#e6e6e6;font-family:Georgia,serif;padding:2em;}"
    "h1{color:#ffe066;}table{border-collapse:collapse;width:100%;}th{text-align:left;"
    "color:#ffe066;border-bottom:1px solid #2d3748;padding:.4em 1em .4em 0;}"
    "td{padding:.35em 1em .35em 0;vertical-align:top;border-bottom:1px solid #1a202c;}"
    ".account{color:#5dd8ff;font-weight:bold;white-space:nowrap;}.chars{line-height:1.8;}"
    "</style></head><body><h1>Charakterliste</h1><table><tr><th>Spieler</th>"
    "<th>Charaktere</th></tr>";

// A spreadsheet runs a cell that begins with one of these as a formula.
bool starts_formula(QByteArrayView field)
{
    return !field.isEmpty() && QByteArrayView("=+-@\t\r").contains(field.front());
}

// Names come from other players' chat lines, so a field that a spreadsheet would run as a
// formula gets a leading apostrophe, which shows it as text, and is quoted; any other field is
// quoted only when it must be.
void append_csv_field(QByteArray& out, const QString& field)
{
    const QByteArray utf8 = field.toUtf8();
    const bool formula = starts_formula(utf8);
    if (!formula && !utf8.contains(',') && !utf8.contains('"') && !utf8.contains('\r') &&
        !utf8.contains('\n')) {
        out += utf8;
        return;
    }
    out += '"';
    if (formula)
        out += '\'';
    for (const char c : utf8) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

// The characters of one account, each escaped and wrapped by `before` and `after`, joined by
// " &middot; ".
QString joined_characters(const CharacterNames& names, QStringView before, QStringView after)
{
    QString out;
    bool first = true;
    for (const QString& name : names) {
        if (!first)
            out += u" &middot; ";
        first = false;
        out += before + html_esc(name) + after;
    }
    return out;
}

}  // namespace

AccountMap build_account_map(const QStringList& folders, const OsConventions& os,
                             const std::function<bool()>& cancelled, WorkProgress* progress)
{
    const auto stop = [&] {
        return (cancelled && cancelled()) || (progress && progress->stopped());
    };
    // The walk only lists folders; gathering the chat logs first gives the progress its total.
    QStringList chat_logs;
    QSet<QString> listed;
    for (const QString& folder : folders) {
        if (stop())
            return {};
        for (const QStringView ext : {QStringView(u".log"), QStringView(u".txt")}) {
            walk_log_files(folder, ext, os, [&](const QString& path, const QString& name) {
                const auto parsed_name = parse_log_filename(name);
                if (!parsed_name || parsed_name->logtype != u"Chatlog" || listed.contains(path))
                    return;
                listed.insert(path);
                chat_logs.append(path);
            });
        }
    }
    if (progress)
        progress->total = chat_logs.size();

    // Gathered as UTF-8, the form the reader hands out, and converted once at the end.
    QHash<QByteArray, QSet<QByteArray>> gathered;
    for (const QString& path : std::as_const(chat_logs)) {
        if (stop())
            break;
        const ParsedLog log = read_parsed_lines(path);
        for (qsizetype i = 0; i < log.size(); ++i) {
            const ParsedLine line = log[i];
            // Dialog lines are the game's non-player characters speaking to the player: their
            // speakers are not the account's characters. The channel alone decides, as for
            // spam; a release in the log viewer changes nothing here.
            if (is_dialog_channel(line.channel))
                continue;
            const QByteArrayView account = bytes_of(line.account);
            const QByteArrayView character = bytes_of(line.character);
            // Raw-data keys look names up without copying them.
            auto it = gathered.find(QByteArray::fromRawData(account.data(), account.size()));
            if (it == gathered.end())
                it = gathered.insert(account.toByteArray(), {});
            if (!it->contains(QByteArray::fromRawData(character.data(), character.size())))
                it->insert(character.toByteArray());
        }
        if (progress)
            progress->step();
    }
    AccountMap map;
    for (auto it = gathered.cbegin(); it != gathered.cend(); ++it) {
        CharacterNames& names = map[to_qstring(QUtf8StringView(it.key()))];
        for (const QByteArray& character : it.value())
            names.insert(to_qstring(QUtf8StringView(character)));
    }
    return map;
}

CharMapWorker::CharMapWorker(QStringList folders, const OsConventions& os, QObject* parent)
    : QThread(parent)
    , folders(std::move(folders))
    , os(os)
{}

void CharMapWorker::run()
{
    const AccountMap map = build_account_map(
        folders, os, [this] { return isInterruptionRequested(); }, &progress);
    if (!isInterruptionRequested())
        Q_EMIT done(map);
}

QString charlist_progress_text(const WorkProgress& progress)
{
    const qsizetype total = progress.total;
    if (total == 0)
        return u"Lade Charakterliste..."_s;
    return u"Lade Charakterliste... %1 von %2 Logs"_s.arg(qsizetype(progress.done)).arg(total);
}

QString charlist_title(const AccountMap& map)
{
    return u"%1 Spieler gefunden"_s.arg(map.size());
}

QString charlist_view_html(const AccountMap& map)
{
    QString out;
    for (const auto& [account, names] : map)
        out += u"<div style=\"padding:4px 0;border-bottom:1px solid #1a202c;\"><span "
               u"style=\"color:#5dd8ff;font-weight:bold;\">"_s +
               html_esc(account) + u"</span>&nbsp;&nbsp;"_s +
               joined_characters(names, u"<span style=\"color:#e6e6e6\">", u"</span>") +
               u"</div>"_s;
    return out;
}

QByteArray charlist_csv(const AccountMap& map)
{
    QByteArray out = "Spieler,Charaktere\r\n";
    for (const auto& [account, names] : map) {
        append_csv_field(out, account);
        out += ',';
        append_csv_field(out, QStringList(names.begin(), names.end()).join(u" | "));
        out += "\r\n";
    }
    return out;
}

QByteArray charlist_html(const AccountMap& map)
{
    QByteArray out = HTML_HEAD;
    for (const auto& [account, names] : map)
        out += (u"<tr><td class=\"account\">"_s + html_esc(account) +
                u"</td><td class=\"chars\">"_s + joined_characters(names, {}, {}) + u"</td></tr>"_s)
                   .toUtf8();
    out += "</table></body></html>";
    return out;
}

QString charlist_file_stem(QDate day)
{
    return u"Charakterliste "_s + day.toString(u"yyyy-MM-dd");
}

CharlistExport export_charlist(const AccountMap& map, const QString& base_path, QDate day,
                               const OsConventions& os)
{
    CharlistExport out;
    if (base_path.isEmpty()) {
        out.error = u"Kein Log-Ordner geladen."_s;
        return out;
    }
    const QString dir = join_io_path(
        join_io_path(QDir::fromNativeSeparators(base_path), EDITED_LOGS_FOLDER), u"Charakterliste");
    if (const auto why = make_folder(dir, os)) {
        out.error = *why;
        return out;
    }
    const QString stem = charlist_file_stem(day);
    const std::pair<QString, QByteArray> files[] = {
        {join_io_path(dir, QString(stem + u".csv"_s)), charlist_csv(map)},
        {join_io_path(dir, QString(stem + u".html"_s)), charlist_html(map)},
    };
    for (const auto& [path, bytes] : files) {
        if (const auto why = write_whole_file(path, bytes, os)) {
            out.error = *why;
            return out;
        }
        out.saved.append(display_path(path, os));
    }
    return out;
}

QString charlist_export_message(const CharlistExport& result)
{
    QString text;
    if (!result.saved.isEmpty())
        text = u"Gespeichert:\n"_s + result.saved.join(u'\n');
    if (result.ok())
        return text;
    if (!text.isEmpty())
        text += u"\n\n"_s;
    return text + u"Nicht gespeichert:\n"_s + result.error;
}

}  // namespace qm
