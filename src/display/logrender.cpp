#include "display/logrender.h"

#include "display/linehtml.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace qm {

namespace {

// The end of the run of spam lines that starts at i.
qsizetype spam_run_end(const SpamSet& spam, qsizetype i, qsizetype end)
{
    while (i < end && spam.contains(i))
        ++i;
    return i;
}

// The index of the first line that a view of at most `max_lines` lines leaves out
// (parsed.size() when it shows them all).
qsizetype shown_end(const ParsedLog& parsed, const SpamSet& spam, bool fold, qsizetype max_lines)
{
    qsizetype i = 0;
    for (qsizetype shown = 0; i < parsed.size() && shown < max_lines; ++shown)
        i = fold && spam.contains(i) ? spam_run_end(spam, i, parsed.size()) : i + 1;
    return i;
}

}  // namespace

LineColors draw_log_colors(const ParsedLog& parsed, const SpamSet& spam, bool fold,
                           qsizetype max_lines)
{
    const qsizetype end = shown_end(parsed, spam, fold, max_lines);
    LineColors colors;
    colors.reserve(end);
    for (qsizetype i = 0; i < end;) {
        if (fold && spam.contains(i)) {
            i = spam_run_end(spam, i, parsed.size());
            continue;
        }
        colors.append(char_color_utf8(parsed[i].character));
        ++i;
    }
    return colors;
}

QString log_view_html(const ParsedLog& parsed, const SpamSet& spam, bool fold,
                      const LineColors& colors, qsizetype max_lines)
{
    if (parsed.isEmpty())
        return QStringLiteral("<div style=\"color:#4b5563;\">Leer.</div>");
    const qsizetype end = shown_end(parsed, spam, fold, max_lines);
    QByteArray out;
    out.reserve(std::min(parsed.line_offset(end) * 2, 8 * VIEW_TEXT_CHARS * end) + 350 * end);
    qsizetype next_color = 0;
    for (qsizetype i = 0; i < end;) {
        if (fold && spam.contains(i)) {
            const qsizetype j = spam_run_end(spam, i, end);
            append_collapsed_notice(out, j - i, NoticeColor::Viewer);
            i = j;
            continue;
        }
        const ParsedLine line = parsed[i];
        const QByteArrayView color = colors[next_color++];
        if (spam.contains(i))
            append_linked_spam_line(out, line, i, VIEW_TEXT_CHARS);
        else
            append_plain_line(out, line, color, VIEW_TEXT_CHARS);
        ++i;
    }
    if (end < parsed.size()) {
        out.append("<div style=\"color:#c8a84b;padding:8px 0;\">Anzeige gekürzt: ");
        out.append(QByteArray::number(parsed.size() - end));
        out.append(" weitere Zeile(n) dieses Logs nicht angezeigt.</div>");
    }
    return QString::fromUtf8(out);
}

// The line index in a link target "spam:{index}" (anything after a further colon aside),
// when it names a line of the log.
std::optional<qsizetype> spam_line_of(QStringView anchor, qsizetype line_count)
{
    if (!anchor.startsWith(u"spam:"))
        return std::nullopt;
    QStringView number = anchor.sliced(5);
    if (const qsizetype colon = number.indexOf(u':'); colon >= 0)
        number = number.first(colon);
    bool ok = false;
    const qlonglong index = number.toLongLong(&ok);
    if (!ok || index < 0 || index >= line_count)
        return std::nullopt;
    return qsizetype(index);
}

// The first 40 code points of the message, and "..." when there is more.
QString release_short(const QString& message)
{
    constexpr int SHORT_CODE_POINTS = 40;
    qsizetype end = 0;
    for (int n = 0; n < SHORT_CODE_POINTS && end < message.size(); ++n) {
        const bool pair = message[end].isHighSurrogate() && end + 1 < message.size() &&
                          message[end + 1].isLowSurrogate();
        end += pair ? 2 : 1;
    }
    return end < message.size() ? message.first(end) + u"..."_s : message;
}

QString render_log_html(const ParsedLog& parsed, const SpamSet& spam, bool fold)
{
    return log_view_html(parsed, spam, fold, draw_log_colors(parsed, spam, fold));
}

qsizetype log_view_block_of_line(qsizetype line_count, const SpamSet& spam, bool fold,
                                 qsizetype line)
{
    line = std::clamp<qsizetype>(line, 0, std::max<qsizetype>(line_count - 1, 0));
    if (!fold)
        return line;
    qsizetype block = 0;
    for (qsizetype i = 0; i < line_count; ++block) {
        const qsizetype next = spam.contains(i) ? spam_run_end(spam, i, line_count) : i + 1;
        if (line < next)
            return block;
        i = next;
    }
    return std::max<qsizetype>(block - 1, 0);
}

qsizetype log_view_line_of_block(qsizetype line_count, const SpamSet& spam, bool fold,
                                 qsizetype block)
{
    block = std::max<qsizetype>(block, 0);
    if (!fold)
        return std::min(block, std::max<qsizetype>(line_count - 1, 0));
    qsizetype first = 0;
    for (qsizetype i = 0, b = 0; i < line_count; ++b) {
        if (b == block)
            return i;
        first = i;
        i = spam.contains(i) ? spam_run_end(spam, i, line_count) : i + 1;
    }
    return first;
}

}  // namespace qm
