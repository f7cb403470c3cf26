#pragma once

#include "display/resultsrender.h"

#include <QString>
#include <QStringView>

#include <functional>

class QTextDocument;

namespace qm {

// The view stands over the window's picture, whose light patches swallow the dark grey that the
// markup gives context lines: on screen they take a lighter shade of it. The markup written
// out (the driver's HTML) keeps its own.
inline constexpr QStringView CONTEXT_COLOR_ON_SCREEN = u"#b0bac9";
// The results view's markup with the colours it takes on screen.
QString on_screen(QString markup);

// Fills `doc` (new and empty, set up like the results view's) with exactly the document that
// setHtml(on_screen(results_view_html(...))) makes of the same arguments: the same blocks, text and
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
