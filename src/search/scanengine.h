#pragma once

// The search over a folder's chat logs: hands the logs to the threads and gathers their
// groups. The parts it is made of live beside it (bytescreen, linetable, speakernumbers,
// filescan); the result it returns is declared in hitgroup.h.

#include "base/work.h"
#include "search/hitgroup.h"
#include "search/searchmode.h"

#include <QString>

namespace qm {

struct ScanResult {
    HitGroups hits;
    LogEntries files_with_hits;  // the entry of each group, in the same order
    LogEntries too_large;        // logs too large to be read whole, so not searched
};

// Searches the chat logs for `pattern` as literal, case-insensitive text and returns every log
// with hits, in the order of `entries`. Blocks until done; never call it on the GUI thread.
// `progress`, when given, counts the logs read; once it is cancelled the scan returns early
// with a partial result that nobody should show.
ScanResult scan_entries(const LogEntries& entries, const QString& pattern, SearchMode mode,
                        const OsConventions& os, WorkProgress* progress = nullptr);

}  // namespace qm
