#pragma once

#include "logs/parsedlog.h"
#include "logs/spam.h"

#include <QByteArrayView>
#include <QList>
#include <QString>

namespace qm {

// One colour per line that the log viewer draws one for, in rendering order. The views point
// into the colour table, which lives for the whole run.
using LineColors = QList<QByteArrayView>;

// The log viewer's markup: the lines of the log in order, runs of Dialog spam folded into
// notices (fold) or shown as spam lines linked to "spam:{index}", log text cut after
// VIEW_TEXT_CHARS. A log without lines reads "Leer.". In two steps: the colours of the lines
// shown and not folded, drawn on the GUI thread in rendering order, then the markup, on any
// thread.
LineColors draw_log_colors(const ParsedLog& parsed, const SpamSet& spam, bool fold);
QString log_view_html(const ParsedLog& parsed, const SpamSet& spam, bool fold,
                      const LineColors& colors);

// Both steps at once.
QString render_log_html(const ParsedLog& parsed, const SpamSet& spam, bool fold);

}  // namespace qm
