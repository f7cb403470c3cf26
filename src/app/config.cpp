#include "app/config.h"

#include "base/wholefile.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringDecoder>
#include <QTemporaryFile>

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace qm {

namespace {

// Qt's JSON reader is more lenient than strict JSON in ways a hand-edited file can show: it
// skips a byte-order mark and lets raw control characters stand inside strings. Both are
// refused here; invalid UTF-8 Qt refuses itself, but it is checked first all the same.
bool is_strict_json_text(const QByteArray& data)
{
    if (data.startsWith("\xEF\xBB\xBF"))
        return false;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    [[maybe_unused]] const QString decoded = utf8(data);
    if (utf8.hasError())
        return false;
    bool in_string = false;
    bool escaped = false;
    for (const char c : data) {
        const auto byte = static_cast<unsigned char>(c);
        if (!in_string) {
            in_string = byte == '"';
            continue;
        }
        if (byte < 0x20)
            return false;
        if (escaped)
            escaped = false;
        else if (byte == '\\')
            escaped = true;
        else if (byte == '"')
            in_string = false;
    }
    return true;
}

void append_json_string(QByteArray& out, QStringView s)
{
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    for (const QChar qc : s) {
        const char16_t u = qc.unicode();
        switch (u) {
        case u'"':
            out += "\\\"";
            continue;
        case u'\\':
            out += "\\\\";
            continue;
        case u'\n':
            out += "\\n";
            continue;
        case u'\r':
            out += "\\r";
            continue;
        case u'\t':
            out += "\\t";
            continue;
        case u'\b':
            out += "\\b";
            continue;
        case u'\f':
            out += "\\f";
            continue;
        default:
            break;
        }
        // Printable ASCII stands as it is; everything else, DEL included, becomes \uXXXX of its
        // UTF-16 units, which writes a character above U+FFFF as its surrogate pair.
        if (u >= 0x20 && u < 0x7F) {
            out += static_cast<char>(u);
            continue;
        }
        out += "\\u";
        out += hex[(u >> 12) & 0xF];
        out += hex[(u >> 8) & 0xF];
        out += hex[(u >> 4) & 0xF];
        out += hex[u & 0xF];
    }
    out += '"';
}

}  // namespace

namespace {

std::optional<QJsonObject> parse_config(const QByteArray& data)
{
    if (!is_strict_json_text(data))
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

bool is_string_array(const QJsonValue& value)
{
    if (!value.isArray())
        return false;
    const QJsonArray array = value.toArray();
    return std::all_of(array.begin(), array.end(),
                       [](const QJsonValue& v) { return v.isString(); });
}

}  // namespace

QJsonObject load_config(const QString& file)
{
    QByteArray data;
    if (read_regular_file(file, data) != ReadOutcome::Whole)
        return {};
    return parse_config(data).value_or(QJsonObject());
}

QStringList recent_paths(const QJsonObject& config)
{
    const QJsonValue value = config.value(u"recent_paths");
    if (!value.isArray())
        return {};
    QStringList out;
    const QJsonArray array = value.toArray();
    for (const QJsonValue& item : array) {
        if (!item.isString())
            return {};
        out.append(item.toString());
    }
    return out;
}

QByteArray config_text(const QStringList& recent, const OsConventions& os)
{
    const QByteArray nl = os.line_separator().toLatin1();
    QByteArray out = "{" + nl + "  \"recent_paths\": [";
    if (recent.isEmpty())
        return out + "]" + nl + "}";
    for (qsizetype i = 0; i < recent.size(); ++i) {
        out += (i == 0 ? QByteArray() : QByteArray(",")) + nl + "    ";
        append_json_string(out, recent[i]);
    }
    return out + nl + "  ]" + nl + "}";
}

QString config_backup_file(const QString& file)
{
    return file + u".bak";
}

ConfigSave save_config(const QString& file, const QStringList& recent, const OsConventions& os)
{
    ConfigSave out;
    // A settings file whose remembered folders cannot be read is the user's, perhaps edited by
    // hand with one comma too many: it is kept beside the new one before that replaces it.
    QByteArray old;
    const ReadOutcome read = read_regular_file(file, old);
    const QFileInfo info(file);
    const bool present = info.exists() || info.isSymLink();
    bool keep = false;
    if (read == ReadOutcome::Whole) {
        const std::optional<QJsonObject> config = parse_config(old);
        keep = !old.isEmpty() && (!config || (config->contains(u"recent_paths") &&
                                              !is_string_array(config->value(u"recent_paths"))));
    } else if (read == ReadOutcome::Partial || (present && info.isFile())) {
        // A regular file that cannot be read whole cannot be kept either: better not to
        // replace it at all than to lose it.
        out.error =
            u"„%1“ kann nicht gelesen werden und wird nicht ersetzt."_s.arg(os.native_path(file));
        return out;
    }
    if (keep) {
        const QString backup = config_backup_file(file);
        if (const auto why = replace_whole_file(backup, old)) {
            out.error = u"„%1“ kann nicht angelegt werden: %2"_s.arg(os.native_path(backup), *why);
            return out;
        }
        out.backup = backup;
    }
    if (const auto why = replace_whole_file(file, config_text(recent, os)))
        out.error = u"„%1“ kann nicht geschrieben werden: %2"_s.arg(os.native_path(file), *why);
    return out;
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
