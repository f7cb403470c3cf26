#pragma once

#include "display/linehtml.h"
#include "search/hitgroup.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <functional>

namespace qm {

// The results view's HTML for a scan result: per file a header, the shown lines with hits
// marked, gap markers, Dialog spam folded into notices (hide_spam) or shown in red, and the
// day's translations under each ordinary line. Draws a speaker colour for every shown line,
// folded spam included. GUI thread only (the colour map).
QString render_hits_html(const HitGroups& hits, bool hide_spam, const OsConventions& os);

// The same in two steps, so that the slow second one can leave the GUI thread: the colours
// are drawn first, in rendering order, and the markup is built from them later. The groups
// keep line numbers only; the markup step reads each group's lines from its log again.

// One colour per line that the render draws one for, in rendering order. The views point
// into the colour table, which lives for the whole run.
using LineColors = QList<QByteArrayView>;

// A text view holds several kilobytes per line, so the results view shows at most this many
// shown lines: whole groups while they fit, then the first lines of the next one.
inline constexpr qsizetype MAX_SHOWN_LINES = 50000;

struct ViewCut {
    qsizetype groups = 0;      // the leading groups shown, the last one possibly in part
    qsizetype last_lines = 0;  // the shown lines of that last group that are shown
    qsizetype left_lines = 0;  // the shown lines left out
    qsizetype left_files = 0;  // the groups with lines left out

    // How many shown lines of group g are shown.
    qsizetype lines_of(const HitGroups& hits, qsizetype g) const
    {
        return g + 1 < groups ? hits[g].show_indices.size() : last_lines;
    }
};

ViewCut cut_for_view(const HitGroups& hits, qsizetype max_lines = MAX_SHOWN_LINES);
// Everything, for the driver and render_hits_html.
ViewCut whole_result(const HitGroups& hits);

// The colours of every shown line that `cut` keeps. GUI thread only.
LineColors draw_hit_colors(const HitGroups& hits, const ViewCut& cut);

// The pieces of the results view in the order they stand, for whatever makes the view of
// them: the markup below, or the view's document built directly (resultsdocument.h).
class ResultsSink {
public:
    virtual ~ResultsSink() = default;
    // A group's log could be read; `parsed` holds its first `count` shown lines.
    virtual void begin_lines(const ParsedLog& parsed, qsizetype count) = 0;
    virtual void header(const LogEntry& entry) = 0;
    // Shown line `position` of the current group comes next (whatever it gives, if anything).
    virtual void at_shown(qsizetype /*position*/) {}
    // Stands under the header of a log that changed since the search, instead of its lines.
    virtual void changed_note() = 0;
    // Lines between two shown ones were left out.
    virtual void gap() = 0;
    virtual void hit_line(const ParsedLine& line, QByteArrayView color) = 0;
    virtual void context_line(const ParsedLine& line) = 0;
    virtual void spam_line(const ParsedLine& line) = 0;
    virtual void collapsed_spam(qsizetype count) = 0;
    virtual void translation(const Translation& t) = 0;
};

// Walks the groups that `cut` keeps with the colours that draw_hit_colors gave for them,
// reading each group's lines from its log. A log that is gone or was changed otherwise than
// by appending gets its header and the note instead of other lines; the positions of such
// groups go to `changed`. `stop` is asked between groups: when it holds, the walk ends there.
// Touches no shared state, so any thread may call it.
void walk_hits(ResultsSink& sink, const HitGroups& hits, const ViewCut& cut, bool hide_spam,
               const LineColors& colors, QList<qsizetype>* changed = nullptr,
               const std::function<bool()>& stop = {});

// The notice under a view that `cut` shortened, as plain text.
QString cut_notice_text(const ViewCut& cut);

// Appends the markup of the groups that `cut` keeps with the colours that draw_hit_colors
// gave for them, reading each group's lines from its log. A log that is gone or was changed
// otherwise than by appending shows its header and a note instead of other lines; the
// positions of such groups go to `changed`. Log text is cut after `max_chars` characters
// (linehtml.h). Touches no shared state, so any thread may call it.
void append_hits_html(QByteArray& out, const HitGroups& hits, const ViewCut& cut, bool hide_spam,
                      const LineColors& colors, const OsConventions& os,
                      QList<qsizetype>* changed = nullptr, qsizetype max_chars = WHOLE_TEXT);

// The results view's content: the groups that `cut` keeps, then a notice of what was left
// out; log text cut after VIEW_TEXT_CHARS. Any thread.
QString results_view_html(const HitGroups& hits, const ViewCut& cut, bool hide_spam,
                          const LineColors& colors, const OsConventions& os,
                          QList<qsizetype>* changed = nullptr);

}  // namespace qm
