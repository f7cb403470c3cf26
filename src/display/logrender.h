#pragma once

#include "display/resultsrender.h"
#include "logs/parsedlog.h"
#include "logs/spam.h"

#include <QString>

namespace qm {

// The log viewer's content: every line of the log in order, runs of Dialog spam folded into
// notices (fold) or shown as spam lines linked to "spam:{index}". A log without lines reads
// "Leer.". In two steps like the results view: the colours of the lines not folded, drawn
// on the GUI thread in rendering order, then the markup, on any thread.
LineColors draw_log_colors(const ParsedLog& parsed, const SpamSet& spam, bool fold);
QString log_view_html(const ParsedLog& parsed, const SpamSet& spam, bool fold,
                      const LineColors& colors);

// Both steps at once. GUI thread only.
QString render_log_html(const ParsedLog& parsed, const SpamSet& spam, bool fold);

}  // namespace qm
