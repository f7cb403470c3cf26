/*
 * Builds the viewer's markup in two passes over the same lines: one gathers a colour for each line
 * outside a folded run, the other writes the HTML and takes those colours in turn with a running
 * counter. Nothing else ties a colour to its line, so both passes need the same log, spam set and
 * fold flag.
 */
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

}  // namespace

LineColors draw_log_colors(const ParsedLog& parsed, const SpamSet& spam, bool fold)
{
    const qsizetype end = parsed.size();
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
                      const LineColors& colors)
{
    if (parsed.isEmpty())
        return QStringLiteral("<div style=\"color:#4b5563;\">Leer.</div>");
    const qsizetype end = parsed.size();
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
    // toLongLong accepts a minus sign, so negatives are turned away here; an empty number already
    // fails through ok.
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
        // A surrogate pair counts once and is not split.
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

}  // namespace qm
