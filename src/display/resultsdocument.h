#pragma once

#include "display/resultsrender.h"

#include <functional>

class QTextDocument;

namespace qm {

// Fills `doc` (new and empty, set up like the results view's) with exactly the document that
// setHtml(results_view_html(...)) makes of the same arguments: the same blocks, text and
// formats. Qt's HTML import takes seconds for tens of thousands of lines, while writing the
// blocks through a cursor takes a fraction of that, so the view's document is built here
// without markup. Should a text hold a character that the import turns into a block of its
// own, the markup is parsed after all. `stop` is asked between groups; once it holds, the
// document is left unfinished. Any thread.
void fill_results_document(QTextDocument& doc, const HitGroups& hits, const ViewCut& cut,
                           bool hide_spam, const LineColors& colors, const OsConventions& os,
                           QList<qsizetype>* changed = nullptr,
                           const std::function<bool()>& stop = {});

}  // namespace qm
