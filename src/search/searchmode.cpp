#include "search/searchmode.h"

namespace qm {

SearchMode search_mode_from(QStringView mode) noexcept
{
    if (mode == u"Charakter")
        return SearchMode::Character;
    if (mode == u"Text")
        return SearchMode::Text;
    return SearchMode::All;
}

}  // namespace qm
