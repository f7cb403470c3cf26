/*
 * Runs scan_entries on a thread of its own and hands the result over by signal.
 */
#include "search/scanworker.h"

namespace qm {

ScanWorker::ScanWorker(LogEntries entries_, QString pattern_, SearchMode mode_,
                       const OsConventions& os_, QObject* parent)
    : QThread(parent)
    , entries(std::move(entries_))
    , pattern(std::move(pattern_))
    , mode(mode_)
    , os(os_)
{}

void ScanWorker::run()
{
    ScanResult result = scan_entries(entries, pattern, mode, os, &control);
    // Checked only after the scan, since a cancelled one returns early with a partial result.
    if (control.cancelled.load())
        return;
    Q_EMIT done(result.hits, result.files_with_hits, result.too_large.size());
}

}  // namespace qm
