#include "display/resultsrender.h"

#include "base/buffers.h"
#include "base/utf8.h"
#include "display/linehtml.h"

#include <algorithm>
#include <optional>

namespace qm {

namespace {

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
    out.append("<div style=\"margin:1px 0;color:#374151;\"><span style=\"display:inline-block;"
               "width:14px;\"></span>");
    append_flat_line(out, line, max_chars);
    out.append("</div>");
}

void append_translations(QByteArray& out, const ParsedLine& line, const TranslationMap& map,
                         qsizetype max_chars)
{
    if (map.isEmpty())
        return;
    // The speaker is lower-cased but not trimmed, so a name with surrounding spaces finds
    // nothing under the trimmed key.
    const auto it = map.constFind({to_qstring(line.time), to_qstring(line.character).toLower()});
    if (it == map.cend())
        return;
    for (const Translation& t : *it) {
        out.append("<div style=\"margin:0 0 2px 28px;color:#8ab840;font-style:italic;\">&#8627; ");
        append_log_text(out, t.language.toUtf8(), max_chars);
        out.append(": ");
        append_log_text(out, t.text.toUtf8(), max_chars);
        out.append("</div>");
    }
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
        size += MARKUP_PER_LINE + line.character.size() + line.channel.size() +
                line.message_clean.size() * 5 / 4;
    }
    return size;
}

void append_group(QByteArray& out, const HitGroup& group, const ParsedLog& parsed,
                  qsizetype shown_count, bool hide_spam, const LineColors& colors,
                  qsizetype next_color, qsizetype max_chars)
{
    const QList<qint32>& shown = group.show_indices;
    const SpamSet& spam = group.spam_indices;
    const qsizetype need = out.size() + estimated_size(parsed, shown_count);
    if (need > out.capacity())
        out.reserve(std::max(need, out.capacity() * 2));
    qint32 previous = -1;
    for (qsizetype p = 0; p < shown_count; ++p) {
        const qint32 index = shown[p];
        if (previous >= 0 && index > previous + 1)
            out.append("<div style=\"color:#2d3748;padding:1px 0 1px 8px;\">[...]</div>");
        const ParsedLine line = parsed[p];
        const QByteArrayView color = colors[next_color++];
        previous = index;
        if (spam.contains(index)) {
            if (!hide_spam) {
                append_spam_line(out, line, max_chars);
            } else if (p == 0 || !spam.contains(shown[p - 1])) {
                // A run is counted over positions of the shown list, so it may span a gap.
                qsizetype n = 1;
                while (p + n < shown_count && spam.contains(shown[p + n]))
                    ++n;
                append_collapsed_notice(out, n, NoticeColor::Results);
            }
            continue;
        }
        if (group.is_hit(index))
            append_hit_line(out, line, color, max_chars);
        else
            append_context_line(out, line, max_chars);
        append_translations(out, line, group.translations, max_chars);
    }
}

}  // namespace

LineColors draw_hit_colors(const HitGroups& hits, const ViewCut& cut)
{
    LineColors colors;
    qsizetype lines = 0;
    for (qsizetype g = 0; g < cut.groups; ++g)
        lines += cut.lines_of(hits, g);
    colors.reserve(lines);
    for (qsizetype g = 0; g < cut.groups; ++g) {
        const HitGroup& group = hits[g];
        const qsizetype n = cut.lines_of(hits, g);
        for (qsizetype p = 0; p < n; ++p)
            colors.append(char_color_utf8(group.speaker_of_shown(p)));
    }
    return colors;
}

void append_hits_html(QByteArray& out, const HitGroups& hits, const ViewCut& cut, bool hide_spam,
                      const LineColors& colors, const OsConventions& os, QList<qsizetype>* changed,
                      qsizetype max_chars)
{
    Q_ASSERT(cut.groups <= hits.size());
    qsizetype next_color = 0;
    for (qsizetype g = 0; g < cut.groups; ++g) {
        const HitGroup& group = hits[g];
        const qsizetype n = cut.lines_of(hits, g);
        append_header(out, group.entry, os);
        if (const std::optional<ParsedLog> parsed = read_shown_lines(group, n)) {
            append_group(out, group, *parsed, n, hide_spam, colors, next_color, max_chars);
        } else {
            out.append(CHANGED_NOTE);
            if (changed)
                changed->append(g);
        }
        next_color += n;
    }
}

QString render_hits_html(const HitGroups& hits, bool hide_spam, const OsConventions& os)
{
    const ViewCut cut = whole_result(hits);
    const LineColors colors = draw_hit_colors(hits, cut);
    // The UTF-8 scratch buffer is kept between calls, unless it grew huge.
    static QByteArray scratch;
    QByteArray& out = scratch;
    out.resize(0);
    append_hits_html(out, hits, cut, hide_spam, colors, os);
    QString html = QString::fromUtf8(out);
    let_go_if_huge(out);
    return html;
}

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
    if (cut.left_files > 0) {
        out.append("<div style=\"color:#c8a84b;padding:8px 0;\">Anzeige gekürzt: ");
        out.append(QByteArray::number(cut.left_lines));
        out.append(" weitere Zeile(n) aus ");
        out.append(QByteArray::number(cut.left_files));
        out.append(" Datei(en) nicht angezeigt. Suche verfeinern, um sie zu sehen.</div>");
    }
    return QString::fromUtf8(out);
}

}  // namespace qm
