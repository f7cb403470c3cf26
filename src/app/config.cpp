/*
 * Reads and writes the settings as one JSON object that holds the remembered folders and the live
 * window's words, and derives folder paths and labels for display. Loading never fails outwardly:
 * what cannot be used comes back as an empty object, which the typed readers turn into an empty or
 * absent list. Both savers go through one routine that rereads the file first, so saving one list
 * carries over the other, and sets an unreadable file aside before replacing it. Its outcome, a
 * backup path, an error or both, becomes the text for the user.
 */
#include "app/config.h"

#include "base/json.h"
#include "base/wholefile.h"

#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace qm {

namespace {

// The settings as an object; absent when the bytes are not JSON text or not an object.
std::optional<JsonValue> parse_config(QByteArrayView data)
{
    std::optional<JsonValue> config = parse_json(data, CONFIG_MAX_VALUES);
    if (!config || config->kind != JsonValue::Object)
        return std::nullopt;
    return config;
}

// An empty array passes, so an emptied list counts as readable; one element of another kind fails
// the whole array.
bool is_string_array(const JsonValue& value)
{
    return value.kind == JsonValue::Array &&
           std::all_of(value.elements.begin(), value.elements.end(),
                       [](const JsonValue& v) { return v.kind == JsonValue::String; });
}

}  // namespace

// A missing, oversized, partly read or malformed file gives an object without members, so callers
// can look up keys without a check of their own.
JsonValue load_config(const QString& file)
{
    JsonValue empty;
    empty.kind = JsonValue::Object;
    QByteArray data;
    if (read_regular_file(file, data, nullptr, CONFIG_MAX_BYTES) != ReadOutcome::Whole)
        return empty;
    return parse_config(data).value_or(empty);
}

QStringList recent_paths(const JsonValue& config)
{
    const JsonValue* value = config.member(u"recent_paths");
    if (!value || !is_string_array(*value))
        return {};
    QStringList out;
    for (const JsonValue& item : value->elements)
        out.append(item.string);
    return out;
}

// Absent and empty differ here: no usable list gives nullopt, a stored empty array gives an empty
// list. Saving keeps the difference, since config_text leaves the key out only for nullopt.
std::optional<QStringList> live_words(const JsonValue& config)
{
    const JsonValue* value = config.member(u"live_words");
    if (!value || !is_string_array(*value))
        return std::nullopt;
    QStringList out;
    for (const JsonValue& item : value->elements)
        out.append(item.string);
    return out;
}

QByteArray config_text(const QStringList& recent, const OsConventions& os,
                       const std::optional<QStringList>& words)
{
    JsonWriter out(os.line_separator().toLatin1(), JsonNonAscii::Escaped);
    out.begin_object();
    const auto list = [&](QStringView key, const QStringList& texts) {
        out.key(key);
        out.begin_array();
        for (const QString& text : texts)
            out.string(text);
        out.end_array();
    };
    list(u"recent_paths", recent);
    if (words)
        list(u"live_words", *words);
    out.end_object();
    return out.text();
}

QString config_backup_file(const QString& file)
{
    return file + u".bak";
}

namespace {

// Saves the settings: `recent` as the remembered folders, or the file's own when absent;
// `words` as the live window's, or the file's own when absent.
ConfigSave save_settings(const QString& file, const std::optional<QStringList>& recent_given,
                         const std::optional<QStringList>& words_given, const OsConventions& os)
{
    ConfigSave out;
    // A settings file whose remembered folders cannot be read is the user's, perhaps edited by
    // hand with one comma too many: it is kept beside the new one before that replaces it.
    QByteArray old;
    const ReadOutcome read = read_regular_file(file, old, nullptr, CONFIG_MAX_BYTES);
    const QFileInfo info(file);
    const bool present = info.exists() || info.isSymLink();
    bool keep = false;
    QStringList recent = recent_given.value_or(QStringList());
    std::optional<QStringList> words = words_given;
    if (read == ReadOutcome::Whole) {
        const std::optional<JsonValue> config = parse_config(old);
        const JsonValue* paths = config ? config->member(u"recent_paths") : nullptr;
        // Content that is no JSON object is worth keeping, and so is an object whose recent_paths
        // has the wrong shape, such as {"recent_paths": "x"}. An empty file or an object without
        // that key, such as {}, is replaced with no backup.
        keep = !old.isEmpty() && (!config || (paths && !is_string_array(*paths)));
        if (config && !recent_given)
            recent = recent_paths(*config);
        if (config && !words_given)
            words = live_words(*config);
    } else if (read == ReadOutcome::Partial ||
               (read == ReadOutcome::Unreadable && present && info.isFile())) {
        // A regular file that cannot be read whole cannot be kept either: better not to
        // replace it at all than to lose it.
        out.error =
            u"„%1“ kann nicht gelesen werden und wird nicht ersetzt."_s.arg(os.native_path(file));
        return out;
    }
    if (keep || read == ReadOutcome::TooLarge) {
        const QString backup = config_backup_file(file);
        // A file too large to read is moved aside whole instead of copied.
        const auto why = read == ReadOutcome::TooLarge ? rename_replacing(file, backup)
                                                       : replace_whole_file(backup, old);
        if (why) {
            // Returning here leaves the settings file unreplaced, as the new text is written only
            // once the old content has its backup.
            out.error = u"„%1“ kann nicht angelegt werden: %2"_s.arg(os.native_path(backup), *why);
            return out;
        }
        out.backup = backup;
    }
    // The backup path is already set by now, so a failure here reports both the backup and the
    // error. A file that does not exist also arrives here, with empty defaults for what the caller
    // left out.
    if (const auto why = replace_whole_file(file, config_text(recent, os, words)))
        out.error = u"„%1“ kann nicht geschrieben werden: %2"_s.arg(os.native_path(file), *why);
    return out;
}

}  // namespace

ConfigSave save_config(const QString& file, const QStringList& recent, const OsConventions& os)
{
    return save_settings(file, recent, std::nullopt, os);
}

ConfigSave save_live_words(const QString& file, const QStringList& words, const OsConventions& os)
{
    return save_settings(file, std::nullopt, words, os);
}

QString config_save_status(const ConfigSave& result, const OsConventions& os)
{
    QString text;
    if (!result.backup.isEmpty())
        text = u"Die Einstellungsdatei war nicht lesbar; sie wurde als „%1“ aufbewahrt."_s.arg(
            os.native_path(result.backup));
    if (!result.error.isEmpty()) {
        if (!text.isEmpty())
            text += u' ';
        text += u"Einstellungen nicht gespeichert: "_s + result.error;
    }
    return text;
}

// Tries a real file instead of reading permissions; the probe is removed again when it goes out of
// scope.
bool folder_is_writable(const QString& folder)
{
    QTemporaryFile probe(folder + QStringLiteral("/.quillmoor-write-test-XXXXXX"));
    return probe.open();
}

QString default_log_path(const QString& home, const OsConventions& os)
{
    QString path = os.native_path(home);
    for (const QStringView part :
         {QStringView(u"Documents"), QStringView(u"Neverwinter Nights 2"), QStringView(u"Logs")})
        path = os.join(path, part);
    return path;
}

// The last component of a path, or the whole path where only a root remains. On Windows "C:\Logs\"
// loses its trailing separator, then its drive, and gives "Logs"; "C:\" ends up empty and is
// returned as it came.
QString path_label(const QString& path, const OsConventions& os)
{
    const auto is_sep = [&](QChar c) {
        return c == u'/' || (os.windows && c == u'\\');
    };
    QStringView p = path;
    while (!p.isEmpty() && is_sep(p.back()))
        p.chop(1);
    if (os.windows) {
        // The drive is no component: "C:" and "\\server\share" name roots.
        if (p.size() >= 2 && p[1] == u':' && p[0].isLetter()) {
            p = p.sliced(2);
        } else if (p.size() >= 2 && is_sep(p[0]) && is_sep(p[1])) {
            qsizetype share_end = -1;
            // Counting starts behind the two leading separators, so the second one found ends the
            // share name: "\\server\share\logs" leaves "\logs", while "\\server\share" has no
            // second one and counts as a bare root.
            for (qsizetype i = 2, seps = 0; i < p.size(); ++i) {
                if (is_sep(p[i]) && ++seps == 2) {
                    share_end = i;
                    break;
                }
            }
            p = share_end < 0 ? QStringView() : p.sliced(share_end);
        }
    }
    qsizetype start = p.size();
    while (start > 0 && !is_sep(p[start - 1]))
        --start;
    const QStringView last = p.sliced(start);
    return last.isEmpty() ? path : last.toString();
}

}  // namespace qm
