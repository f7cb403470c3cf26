#pragma once

#include "logs/logentry.h"
#include "logs/parsedlog.h"
#include "logs/spam.h"
#include "logs/translations.h"

#include <QList>
#include <QString>

#include <atomic>
#include <vector>

namespace qm {

// How many changes of speaker the context shows on each side of a hit.
inline constexpr int CONTEXT_EXCHANGES = 2;

enum class SearchMode { Character, Text, All };
// "Charakter" and "Text" select their field; any other value searches both.
SearchMode search_mode_from(QStringView mode) noexcept;

// The result for one chat log with at least one hit. Built once, never changed afterwards.
struct HitGroup {
    LogEntry entry;
    ParsedLog parsed;
    QList<qint32> hit_indices;   // ascending, never empty
    QList<qint32> show_indices;  // ascending; the hits and their context
    TranslationMap translations;
    SpamSet spam_indices;

    bool is_hit(qsizetype index) const noexcept;
};
using HitGroups = QList<HitGroup>;

struct ScanResult {
    HitGroups hits;
    LogEntries files_with_hits;  // the entry of each group, in the same order
};

// Lets the one who started a scan abandon it; a cancelled scan returns early with a partial
// result that nobody should show.
struct ScanControl {
    std::atomic_bool cancelled{false};
};

// Searches the chat logs for `pattern` as literal, case-insensitive text and returns every log
// with hits, in the order of `entries`. Blocks until done; never call it on the GUI thread.
ScanResult scan_entries(const LogEntries& entries, const QString& pattern, const QString& mode,
                        const ScanControl* control = nullptr);

// The speaker run of each line: a new run starts wherever `character` differs from the line
// before (exact comparison).
std::vector<qint32> speaker_runs(const ParsedLog& parsed);

// The lines shown for the given hits (ascending, distinct): a hit in run r shows runs r-2 to
// r+2, clipped at the file's ends. Linear in the number of lines.
QList<qint32> context_lines(const std::vector<qint32>& run_of_line, const QList<qint32>& hits);

}  // namespace qm
