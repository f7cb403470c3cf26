/*
 * Walks a search result in order and renders it as HTML. walk_hits reads each group's shown lines
 * back from its log, and walk_group decides what a line becomes: a hit, context, spam or part of a
 * folded run, with gaps and translations around it. Both report to a ResultsSink; HtmlSink is the
 * one here, appending markup to a UTF-8 buffer. A ViewCut has to be made first, then the colours
 * from that same cut, since the walk takes colours purely by position.
 */
#include "display/resultsrender.h"

#include "base/buffers.h"
#include "base/utf8.h"
#include "display/linehtml.h"

#include <QVarLengthArray>

#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

namespace qm {

namespace {

// DocumentSink::header writes the same text with Formats::header_block, so colour, margins and
// separators have to change in both places.
void append_header(QByteArray& out, const LogEntry& entry, const OsConventions& os)
{
    out.append("<div style=\"margin:18px 0 6px;color:#c8a84b;border-bottom:1px solid "
               "rgba(80,120,50,150);padding-bottom:4px;font-size:.92em;\"><b>");
    out.append(entry.date.toUtf8());
    out.append("</b> &nbsp; ");
    append_html_esc(out, os.file_name(entry.path).toUtf8());
    out.append("</div>");
}

void append_hit_line(QByteArray& out, const ParsedLine& line, QByteArrayView color,
                     qsizetype max_chars)
{
    out.append("<div style=\"margin:1px 0;\"><span style=\"color:#c8a84b;font-weight:bold;\">"
               "&#9658; </span>");
    append_line_head(out, line, color, max_chars);
    out.append("<span>");
    append_log_text(out, bytes_of(line.message_clean), max_chars);
    out.append("</span></div>");
}

void append_context_line(QByteArray& out, const ParsedLine& line, qsizetype max_chars)
{
    // on_screen looks for this div's exact opening to give it the lighter colour, so a change here
    // must be made in CONTEXT_MARKUP too.
    out.append("<div style=\"margin:1px 0;color:#374151;\"><span style=\"display:inline-block;"
               "width:14px;\"></span>");
    append_flat_line(out, line, max_chars);
    out.append("</div>");
}

// The note that stands under the header of a log that changed since the search.
constexpr char CHANGED_NOTE[] =
    "<div style=\"color:#c8a84b;padding:2px 0 2px 8px;\">Diese Datei wurde seit der Suche "
    "verändert; ihre Zeilen werden nicht angezeigt. Bitte neu suchen.</div>";

// Room for one group's markup, so the buffer rarely moves while it grows.
qsizetype estimated_size(const ParsedLog& parsed, qsizetype shown_count)
{
    constexpr qsizetype MARKUP_PER_LINE = 400;
    qsizetype size = 300;
    for (qsizetype p = 0; p < shown_count; ++p) {
        const ParsedLine line = parsed[p];
        // A message gets a quarter more for escaping. One line with a name of 8 bytes, a channel
        // of 6 and a message of 80 gives 300 + 400 + 8 + 6 + 100 = 814. Too low a guess costs just
        // another growth of the buffer.
        size += MARKUP_PER_LINE + line.character.size() + line.channel.size() +
                line.message_clean.size() * 5 / 4;
    }
    return size;
}

class HtmlSink final : public ResultsSink {
public:
    HtmlSink(QByteArray& out, const OsConventions& os, qsizetype max_chars)
        : _out(out)
        , _os(os)
        , _max_chars(max_chars)
    {}

    void begin_lines(const ParsedLog& parsed, qsizetype count) override
    {
        const qsizetype need = _out.size() + estimated_size(parsed, count);
        // Reserving at least double keeps many small groups from moving the buffer each time. With
        // 900 bytes used of 1000 and 814 expected, need is 1714 and 2000 are reserved.
        if (need > _out.capacity())
            _out.reserve(std::max(need, _out.capacity() * 2));
    }
    void header(const LogEntry& entry) override { append_header(_out, entry, _os); }
    void changed_note() override { _out.append(CHANGED_NOTE); }
    void gap() override
    {
        _out.append("<div style=\"color:#2d3748;padding:1px 0 1px 8px;\">[...]</div>");
    }
    void hit_line(const ParsedLine& line, QByteArrayView color) override
    {
        append_hit_line(_out, line, color, _max_chars);
    }
    void context_line(const ParsedLine& line) override
    {
        append_context_line(_out, line, _max_chars);
    }
    void spam_line(const ParsedLine& line) override { append_spam_line(_out, line, _max_chars); }
    void collapsed_spam(qsizetype count) override
    {
        append_collapsed_notice(_out, count, NoticeColor::Results);
    }
    void translation(const Translation& t) override
    {
        _out.append("<div style=\"margin:0 0 2px 28px;color:#8ab840;font-style:italic;\">&#8627; ");
        append_log_text(_out, t.language.toUtf8(), _max_chars);
        _out.append(": ");
        append_log_text(_out, t.text.toUtf8(), _max_chars);
        _out.append("</div>");
    }

private:
    QByteArray& _out;
    const OsConventions& _os;
    const qsizetype _max_chars;
};

// Reports the first shown_count lines. parsed holds the shown lines, so it is read by position p,
// while spam, hits and gaps go by index, the line's number in the log. next_color is a copy;
// walk_hits moves its own forward.
void walk_group(ResultsSink& sink, const HitGroup& group, const ParsedLog& parsed,
                qsizetype shown_count, bool hide_spam, const LineColors& colors,
                qsizetype next_color)
{
    const SpamSet& spam = group.spam_indices;
    const TranslationMap& map = group.translations;
    sink.begin_lines(parsed, shown_count);
    qint32 previous = -1;
    bool previous_spam = false;
    auto shown = group.show_indices.begin();
    for (qsizetype p = 0; p < shown_count; ++p, ++shown) {
        const qint32 index = *shown;
        sink.at_shown(p);
        if (previous >= 0 && index > previous + 1)
            sink.gap();
        const ParsedLine line = parsed[p];
        // Taken for spam lines too, although they do not use it: draw_hit_colors adds one for each
        // shown line, and skipping here would shift the colours of the lines after.
        const QByteArrayView color = colors[next_color++];
        previous = index;
        const bool is_spam = spam.contains(index);
        const bool after_spam = std::exchange(previous_spam, is_spam);
        if (is_spam) {
            if (!hide_spam) {
                sink.spam_line(line);
            } else if (!after_spam) {
                // A run is counted over positions of the shown list, so it may span a gap.
                qsizetype n = 1;
                for (auto ahead = std::next(shown); p + n < shown_count && spam.contains(*ahead);
                     ++ahead)
                    ++n;
                sink.collapsed_spam(n);
            }
            continue;
        }
        if (group.is_hit(index))
            sink.hit_line(line, color);
        else
            sink.context_line(line);
        if (map.isEmpty())
            continue;
        // The speaker is lower-cased but not trimmed, so a name with surrounding spaces finds
        // nothing under the trimmed key.
        const auto it =
            map.constFind({to_qstring(line.time), to_qstring(line.character).toLower()});
        if (it == map.cend())
            continue;
        for (const Translation& t : *it)
            sink.translation(t);
    }
}

}  // namespace

// Returns one colour per line that the cut shows, group after group, the order in which walk_hits
// uses them.
LineColors draw_hit_colors(const HitGroups& hits, const ViewCut& cut)
{
    LineColors colors;
    qsizetype lines = 0;
    for (qsizetype g = 0; g < cut.groups; ++g)
        lines += cut.lines_of(hits, g);
    colors.reserve(lines);
    // A group's speaker asks for its colour once, when first met: asking again would change
    // nothing, and the names new to the run still come in the order of the lines.
    QVarLengthArray<QByteArrayView, 16> of_speaker;
    for (qsizetype g = 0; g < cut.groups; ++g) {
        const HitGroup& group = hits[g];
        const qsizetype n = cut.lines_of(hits, g);
        of_speaker.resize(group.speakers.size());
        // Speaker numbers count within a group, so the slots filled for the group before must not
        // be reused.
        std::fill(of_speaker.begin(), of_speaker.end(), QByteArrayView());
        for (qsizetype p = 0; p < n; ++p) {
            // A reference, so that the colour asked for stays in the slot. Speakers 0, 1, 0 lead
            // to two requests and three entries.
            QByteArrayView& color = of_speaker[group.shown_speaker[p]];
            if (color.isNull())
                color = char_color_utf8(group.speaker_of_shown(p));
            colors.append(color);
        }
    }
    return colors;
}

void walk_hits(ResultsSink& sink, const HitGroups& hits, const ViewCut& cut, bool hide_spam,
               const LineColors& colors, QList<qsizetype>* changed,
               const std::function<bool()>& stop)
{
    Q_ASSERT(cut.groups <= hits.size());
    qsizetype next_color = 0;
    for (qsizetype g = 0; g < cut.groups; ++g) {
        // Asked before the header, so a stopped walk leaves whole groups behind.
        if (stop && stop())
            return;
        const HitGroup& group = hits[g];
        const qsizetype n = cut.lines_of(hits, g);
        sink.header(group.entry);
        if (const std::optional<ParsedLog> parsed = read_shown_lines(group, n)) {
            walk_group(sink, group, *parsed, n, hide_spam, colors, next_color);
        } else {
            sink.changed_note();
            if (changed)
                changed->append(g);
        }
        // Also after a changed log: its lines were given colours, and without the step the next
        // groups would take them.
        next_color += n;
    }
}

// left_files counts a file shown in part as well, so its missing lines belong to the total.
QString cut_notice_text(const ViewCut& cut)
{
    return u"Anzeige gekürzt: %1 weitere Zeile(n) aus %2 Datei(en) nicht angezeigt. Suche "
           u"verfeinern, um sie zu sehen."_s.arg(cut.left_lines)
               .arg(cut.left_files);
}

void append_hits_html(QByteArray& out, const HitGroups& hits, const ViewCut& cut, bool hide_spam,
                      const LineColors& colors, const OsConventions& os, QList<qsizetype>* changed,
                      qsizetype max_chars)
{
    HtmlSink sink(out, os, max_chars);
    walk_hits(sink, hits, cut, hide_spam, colors, changed);
}

QString render_hits_html(const HitGroups& hits, bool hide_spam, const OsConventions& os)
{
    const ViewCut cut = whole_result(hits);
    const LineColors colors = draw_hit_colors(hits, cut);
    // The UTF-8 scratch buffer is kept between calls, unless it grew huge.
    static QByteArray scratch;
    QByteArray& out = scratch;
    // Keeps the allocated memory for the next call. The buffer is static, so just one thread at a
    // time may be in this function.
    out.resize(0);
    append_hits_html(out, hits, cut, hide_spam, colors, os);
    QString html = QString::fromUtf8(out);
    let_go_if_huge(out);
    return html;
}

// Takes groups in order until max_lines is reached and may split one. With 100 lines for groups of
// 60, 70 and 10, two groups are walked, the last with 40 lines; 2 files and 30 + 10 = 40 lines are
// left out.
ViewCut cut_for_view(const HitGroups& hits, qsizetype max_lines)
{
    ViewCut cut;
    qsizetype lines = 0;
    for (const HitGroup& group : hits) {
        const qsizetype n = group.show_indices.size();
        if (cut.left_files > 0 || lines >= max_lines) {
            ++cut.left_files;
            cut.left_lines += n;
            continue;
        }
        ++cut.groups;
        cut.last_lines = std::min(n, max_lines - lines);
        lines += cut.last_lines;
        if (cut.last_lines < n) {
            ++cut.left_files;
            cut.left_lines += n - cut.last_lines;
        }
    }
    return cut;
}

ViewCut whole_result(const HitGroups& hits)
{
    ViewCut cut;
    cut.groups = hits.size();
    cut.last_lines = hits.isEmpty() ? 0 : hits.constLast().show_indices.size();
    return cut;
}

QString results_view_html(const HitGroups& hits, const ViewCut& cut, bool hide_spam,
                          const LineColors& colors, const OsConventions& os,
                          QList<qsizetype>* changed)
{
    QByteArray out;
    append_hits_html(out, hits, cut, hide_spam, colors, os, changed, VIEW_TEXT_CHARS);
    // Must say the same as DocumentSink::cut_notice, since either way can make the view's
    // document.
    if (cut.left_files > 0) {
        out.append("<div style=\"color:#c8a84b;padding:8px 0;\">");
        append_html_esc(out, cut_notice_text(cut).toUtf8());
        out.append("</div>");
    }
    return QString::fromUtf8(out);
}

}  // namespace qm
