#pragma once

// The search over a folder's chat logs: hands the logs to the threads and gathers their
// groups. The parts it is made of live beside it (bytescreen, linetable, speakernumbers,
// filescan); the result it returns is declared in hitgroup.h.

#include "search/hitgroup.h"
#include "search/searchmode.h"

#include <QString>

#include <atomic>

namespace qm {

struct ScanResult {
    HitGroups hits;
    LogEntries files_with_hits;  // the entry of each group, in the same order
    LogEntries too_large;        // logs too large to be read whole, so not searched
};

// Lets the one who started a scan abandon it; a cancelled scan returns early with a partial
// result that nobody should show.
struct ScanControl {
    std::atomic_bool cancelled{false};
    // Files read so far, for a progress display that polls it.
    mutable std::atomic<qsizetype> files_done{0};
};

// Searches the chat logs for `pattern` as literal, case-insensitive text and returns every log
// with hits, in the order of `entries`. Blocks until done; never call it on the GUI thread.
ScanResult scan_entries(const LogEntries& entries, const QString& pattern, SearchMode mode,
                        const OsConventions& os, const ScanControl* control = nullptr);

}  // namespace qm
