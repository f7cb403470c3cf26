#pragma once

// What goes into the sample logs: the cast of characters, and the text of one character's
// chat log and combat log of one day. Text is UTF-8 with CR LF line ends, as the game
// writes it. Nothing here touches the file system.

#include "genlogs_rng.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qm::genlogs {

struct Person {
    std::string name;  // the character's name as the game writes it
    std::string first;
    std::string account;
};

struct Cast {
    std::vector<Person> people;
    int common_speaker = -1;  // index of COMMON_SPEAKER in people
    int rare_speaker = -1;    // index of RARE_SPEAKER in people
};

// One character's day: its chat log and combat log.
struct DayJob {
    int owner = 0;
    std::vector<int> circle;  // other player characters who are around that day
    std::string dir;          // relative to the log folder, "/"-separated
    std::string chat_name;
    std::string combat_name;
    std::size_t chat_bytes = 0;  // each log stops at the first line end past its target
    std::size_t combat_bytes = 0;
    bool common_term = false;
    int common_term_runs = 0;  // runs of lines with the common term; 0: one to three
    bool rare_term = false;
    bool common_speaker = false;
    bool rare_speaker = false;
    std::uint64_t seed = 0;
};

struct DayLogs {
    std::string chat;
    std::string combat;  // left empty when combat_bytes is 0
};

// A new character name, not yet in `taken` (which it is added to), and its first name.
Person make_character(Rng& rng, std::vector<std::string>& taken);
// The i-th player account name; all distinct.
std::string account_name(std::size_t i);
Person common_speaker_person();
Person rare_speaker_person();

void write_day(const DayJob& job, const Cast& cast, DayLogs& out);

// A loose note a player left in the log folder.
std::string notes_text();

// Vocabulary entries that could make a search term appear where it must not; empty when the
// word lists are sound. Checked at every start, because a careless new word would silently
// change what the benchmark terms find.
std::vector<std::string> vocabulary_problems();

}  // namespace qm::genlogs
