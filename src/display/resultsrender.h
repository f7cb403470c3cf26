#pragma once

#include "search/scanengine.h"

#include <QString>

namespace qm {

// The results view's HTML for a scan result: per file a header, the shown lines with hits
// marked, gap markers, Dialog spam folded into notices (hide_spam) or shown in red, and the
// day's translations under each ordinary line. Draws a speaker colour for every shown line,
// folded spam included. GUI thread only (the colour map).
QString render_hits_html(const HitGroups& hits, bool hide_spam = true,
                         const OsConventions& os = OsConventions::host());

}  // namespace qm
