#pragma once

#include "display/resultsrender.h"
#include "logs/parsedlog.h"
#include "logs/spam.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace qm {

// The log viewer's content: the lines of the log in order, runs of Dialog spam folded into
// notices (fold) or shown as spam lines linked to "spam:{index}", log text cut after
// VIEW_TEXT_CHARS. Like the results view it holds at most `max_lines` lines, a folded run
// counting as one; a notice then counts the log's lines left out. A log without lines reads
// "Leer.". In two steps like the results view: the colours of the lines shown and not folded,
// drawn on the GUI thread in rendering order, then the markup, on any thread.
LineColors draw_log_colors(const ParsedLog& parsed, const SpamSet& spam, bool fold,
                           qsizetype max_lines = MAX_SHOWN_LINES);
QString log_view_html(const ParsedLog& parsed, const SpamSet& spam, bool fold,
                      const LineColors& colors, qsizetype max_lines = MAX_SHOWN_LINES);

// Both steps at once.
QString render_log_html(const ParsedLog& parsed, const SpamSet& spam, bool fold);

// The content has one text block per line or notice. The block that shows line `line` (the
// notice of its run when it is folded), and the first line that block `block` shows; both
// clamped to the content.
qsizetype log_view_block_of_line(qsizetype line_count, const SpamSet& spam, bool fold,
                                 qsizetype line);
qsizetype log_view_line_of_block(qsizetype line_count, const SpamSet& spam, bool fold,
                                 qsizetype block);

// The line index in a spam line's link target "spam:{index}" (anything after a further colon
// aside), when it names one of `line_count` lines.
std::optional<qsizetype> spam_line_of(QStringView anchor, qsizetype line_count);
// A released line's message as the release entry names it: the first 40 code points, and
// "..." when there is more.
QString release_short(const QString& message);

}  // namespace qm
