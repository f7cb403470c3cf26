/*
 * Writes log lines as UTF-8 HTML by appending to the caller's buffer, so a whole view grows in one
 * QByteArray. The line templates pass speaker, channel and message through append_log_text, which
 * cuts the raw text first and escapes what is kept. Speaker colours come from one table for the
 * whole process, guarded by a mutex; the templates take the colour as an argument and do not look
 * it up.
 */
#include "display/linehtml.h"

#include <QHash>
#include <QMutex>

namespace qm {

namespace {

struct ColorMap {
    // The export and the archive's pane draw colours on workers while the views draw theirs.
    QMutex lock;
    QHash<QByteArray, int> index_of;  // speaker (UTF-8, exact) -> position in CHAR_COLORS
    // Counts on past twelve and is reduced only on insertion: the thirteenth name gets 12 % 12 =
    // 0, the first colour again.
    int next = 0;                     // the number of names assigned so far
};

ColorMap& color_map()
{
    static ColorMap map;
    return map;
}

// Converted once and kept until the program ends, which is why char_color_utf8 can return a view
// instead of a copy.
const std::array<QByteArray, 12>& colors_utf8()
{
    static const std::array<QByteArray, 12> colors = [] {
        std::array<QByteArray, 12> out;
        for (size_t i = 0; i < CHAR_COLORS.size(); ++i)
            out[i] = CHAR_COLORS[i].toUtf8();
        return out;
    }();
    return colors;
}

}  // namespace

// Quotes stay as they are, so the result fits text between tags, not attribute values.
QString html_esc(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            out += u"&amp;";
            break;
        case u'<':
            out += u"&lt;";
            break;
        case u'>':
            out += u"&gt;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Copies the runs between special characters in one go: "a<b" appends "a", "&lt;" and "b". Looking
// at single bytes is enough, since every byte of a multi-byte UTF-8 character is 0x80 or above.
void append_html_esc(QByteArray& out, QByteArrayView utf8)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (c != '&' && c != '<' && c != '>')
            continue;
        out.append(utf8.sliced(start, i - start));
        out.append(c == '&' ? "&amp;" : c == '<' ? "&lt;" : "&gt;");
        start = i + 1;
    }
    out.append(utf8.sliced(start));
}

namespace {

// Continuation bytes have the form 10xxxxxx; any other byte starts a character, so counting these
// counts code points.
bool is_lead_byte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
}

}  // namespace

// The cut falls on a lead byte or at the end, so no character is split. "äbc" has 4 bytes; with
// `max_chars` 2 the loop stops at "c", the third lead byte, and returns 3 kept bytes and 1
// character left out.
TextCut cut_log_text(QByteArrayView utf8, qsizetype max_chars)
{
    // A character takes at least one byte, so short text needs no counting.
    if (utf8.size() <= max_chars)
        return {utf8.size(), 0};
    qsizetype chars = 0;
    qsizetype cut = 0;
    for (; cut < utf8.size(); ++cut) {
        if (is_lead_byte(utf8[cut]) && chars++ == max_chars)
            break;
    }
    qsizetype left = 0;
    for (qsizetype i = cut; i < utf8.size(); ++i)
        left += is_lead_byte(utf8[i]);
    return {cut, left};
}

void append_log_text(QByteArray& out, QByteArrayView utf8, qsizetype max_chars)
{
    // Cutting before escaping makes the limit count characters of the log, and no entity such as
    // "&amp;" can be cut in half.
    const TextCut cut = cut_log_text(utf8, max_chars);
    append_html_esc(out, utf8.first(cut.kept_bytes));
    if (cut.left_chars == 0)
        return;
    out.append("&#8230;<span style=\"color:#c8a84b;font-style:italic;\"> [");
    out.append(QByteArray::number(cut.left_chars));
    out.append(" weitere Zeichen nicht angezeigt]</span>");
}

QByteArrayView char_color_utf8(QUtf8StringView name)
{
    ColorMap& map = color_map();
    // Held until the colour is read through the iterator, because an insertion on another thread
    // may move the entries.
    const QMutexLocker locked(&map.lock);
    // A raw-data key looks the name up without copying it.
    const QByteArray probe = QByteArray::fromRawData(bytes_of(name).data(), name.size());
    auto it = map.index_of.constFind(probe);
    if (it == map.index_of.cend()) {
        // The stored key is a deep copy: the probe borrows the caller's bytes, which may be gone
        // after the call.
        it = map.index_of.insert(bytes_of(name).toByteArray(), map.next % 12);
        ++map.next;
    }
    return colors_utf8()[size_t(*it)];
}

QString char_color(QStringView name)
{
    const QByteArray utf8 = name.toUtf8();
    return QString::fromLatin1(char_color_utf8(QUtf8StringView(utf8)));
}

void append_line_head(QByteArray& out, const ParsedLine& line, QByteArrayView color,
                      qsizetype max_chars)
{
    out.append("<span style=\"color:#4b5563;\">[");
    out.append(bytes_of(line.time));
    out.append("]&nbsp;</span><span style=\"color:");
    out.append(color);
    out.append(";font-weight:bold;\">");
    append_log_text(out, bytes_of(line.character), max_chars);
    out.append("&nbsp;</span><span style=\"color:#6b7280;\">[");
    append_log_text(out, bytes_of(line.channel), max_chars);
    out.append("]&nbsp;</span>");
}

void append_flat_line(QByteArray& out, const ParsedLine& line, qsizetype max_chars)
{
    out.append("[");
    out.append(bytes_of(line.time));
    out.append("]&nbsp;");
    append_log_text(out, bytes_of(line.character), max_chars);
    out.append("&nbsp;[");
    append_log_text(out, bytes_of(line.channel), max_chars);
    out.append("]&nbsp;");
    append_log_text(out, bytes_of(line.message_clean), max_chars);
}

void append_plain_line(QByteArray& out, const ParsedLine& line, QByteArrayView color,
                       qsizetype max_chars)
{
    out.append("<div style=\"margin:1px 0;\">");
    append_line_head(out, line, color, max_chars);
    out.append("<span style=\"color:#e6e6e6;\">");
    append_log_text(out, bytes_of(line.message_clean), max_chars);
    out.append("</span></div>");
}

namespace {

// Shared by both spam templates, so that the linked line differs from the plain one just by its
// anchor.
void append_spam_body(QByteArray& out, const ParsedLine& line, qsizetype max_chars)
{
    out.append("<span style=\"display:inline-block;width:14px;\">&#9888;</span>");
    append_flat_line(out, line, max_chars);
}

}  // namespace

void append_spam_line(QByteArray& out, const ParsedLine& line, qsizetype max_chars)
{
    out.append("<div style=\"margin:1px 0;color:#ff6b6b;opacity:0.8;\">");
    append_spam_body(out, line, max_chars);
    out.append("</div>");
}

// The position goes into the link target: index 17 gives "spam:17". The colour is repeated on the
// anchor because rich text would otherwise draw it in the link colour.
void append_linked_spam_line(QByteArray& out, const ParsedLine& line, qsizetype index,
                             qsizetype max_chars)
{
    out.append("<div style=\"margin:1px 0;color:#ff6b6b;opacity:0.8;\"><a href=\"spam:");
    out.append(QByteArray::number(index));
    out.append("\" style=\"color:#ff6b6b;text-decoration:none;\">");
    append_spam_body(out, line, max_chars);
    out.append("</a></div>");
}

void append_collapsed_notice(QByteArray& out, qsizetype count, NoticeColor color)
{
    // Both branches leave the style attribute open; the next append completes it.
    out.append(color == NoticeColor::Results ? "<div style=\"color:#6b8f5a;"
                                             : "<div style=\"color:#4b5563;");
    out.append("font-style:italic;padding:2px 0;\">&mdash;&mdash; [");
    out.append(QByteArray::number(count));
    out.append(" Dialog-Zeile(n) ausgeblendet] &mdash;&mdash;</div>");
}

}  // namespace qm
