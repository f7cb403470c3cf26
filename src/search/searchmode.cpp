/*
 * Maps the mode names shown in the window to SearchMode by exact, case-sensitive comparison:
 * "text" gives nullopt.
 */
#include "search/searchmode.h"

namespace qm {

std::optional<SearchMode> search_mode_from(QStringView mode) noexcept
{
    if (mode == u"Charakter")
        return SearchMode::Character;
    if (mode == u"Text")
        return SearchMode::Text;
    if (mode == u"Alles")
        return SearchMode::All;
    return std::nullopt;
}

}  // namespace qm
