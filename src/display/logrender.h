#pragma once

#include "logs/parsedlog.h"
#include "logs/spam.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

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

// The line index in a spam line's link target "spam:{index}" (anything after a further colon
// aside), when it names one of `line_count` lines.
std::optional<qsizetype> spam_line_of(QStringView anchor, qsizetype line_count);
// A released line's message as the release entry names it: the first 40 code points, and
// "..." when there is more.
QString release_short(const QString& message);

}  // namespace qm
