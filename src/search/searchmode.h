#pragma once

// Which field of a chat line a search looks in.

#include <QStringView>

namespace qm {

enum class SearchMode { Character, Text, All };
// "Charakter" and "Text" select their field; any other value searches both.
SearchMode search_mode_from(QStringView mode) noexcept;

}  // namespace qm
