#pragma once

#include "display/linehtml.h"
#include "search/scanengine.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

namespace qm {

// The results view's HTML for a scan result: per file a header, the shown lines with hits
// marked, gap markers, Dialog spam folded into notices (hide_spam) or shown in red, and the
// day's translations under each ordinary line. Draws a speaker colour for every shown line,
// folded spam included. GUI thread only (the colour map).
QString render_hits_html(const HitGroups& hits, bool hide_spam = true,
                         const OsConventions& os = OsConventions::host());

// The same in two steps, so that the slow second one can leave the GUI thread: the colours
// are drawn first, in rendering order, and the markup is built from them later.

// One colour per line that the render draws one for, in rendering order. The views point
// into the colour table, which lives for the whole run.
using LineColors = QList<QByteArrayView>;

// The colours of every shown line of the first `group_count` groups. GUI thread only.
LineColors draw_hit_colors(const HitGroups& hits, qsizetype group_count);

// Appends the markup of the first `group_count` groups with the colours that
// draw_hit_colors gave for them; log text is cut after `max_chars` characters (linehtml.h).
// Touches no shared state, so any thread may call it.
void append_hits_html(QByteArray& out, const HitGroups& hits, qsizetype group_count, bool hide_spam,
                      const LineColors& colors, const OsConventions& os,
                      qsizetype max_chars = WHOLE_TEXT);

// A text view holds several kilobytes per line, so the results view shows whole groups only
// while their shown lines stay within this many.
inline constexpr qsizetype MAX_SHOWN_LINES = 50000;

struct ViewCut {
    qsizetype groups = 0;      // the leading groups shown; at least one when there are any
    qsizetype left_lines = 0;  // the shown lines of the groups left out
    qsizetype left_files = 0;  // the groups left out
};

ViewCut cut_for_view(const HitGroups& hits, qsizetype max_lines = MAX_SHOWN_LINES);

// The results view's content: the groups that `cut` keeps, with `colors` drawn for them,
// then a notice of what was left out; log text cut after VIEW_TEXT_CHARS. Any thread.
QString results_view_html(const HitGroups& hits, const ViewCut& cut, bool hide_spam,
                          const LineColors& colors, const OsConventions& os);

}  // namespace qm
