#pragma once

// Which field of a chat line a search looks in.

#include <QStringView>

#include <optional>

namespace qm {

enum class SearchMode { Character, Text, All };
// The mode a text names: "Charakter", "Text" or "Alles", as the window shows them; nothing for
// any other text, which the caller reports rather than guessing a mode.
std::optional<SearchMode> search_mode_from(QStringView mode) noexcept;

}  // namespace qm
