#pragma once

// Search terms with a known frequency in the generated logs, for benchmarks and demos.

#include <string_view>

namespace qm::genlogs {

// Never generated anywhere, in no letter case: a search for it scans everything and finds nothing.
inline constexpr std::string_view ABSENT_TERM = "Zwergenbart";
// In the messages of about 0.5 % of the chat logs (at least one), a line or two each.
inline constexpr std::string_view RARE_TERM = "Drachenhort";
// In the messages of about half of the chat logs, a few lines each.
inline constexpr std::string_view COMMON_TERM = "Silberquell";
// Speaks in about 0.5 % of the chat logs (at least one).
inline constexpr std::string_view RARE_SPEAKER = "Yrsa Morgenrot";
// Speaks in about half of the chat logs; searched for as "Brom".
inline constexpr std::string_view COMMON_SPEAKER = "Brom Eisenfaust";
inline constexpr std::string_view COMMON_SPEAKER_SEARCH = "Brom";
// The last name of COMMON_SPEAKER: found in about half of the chat logs, but only in the
// speaker's name, never in a message (messages name people by their first names).
inline constexpr std::string_view SPEAKER_ONLY_TERM = "Eisenfaust";

}  // namespace qm::genlogs
