#pragma once

// The scan of one log: read it, find its hits, number its speakers and keep what its shown
// lines need of the combat logs. Apart from the orchestration because it is what each thread
// runs per file, whichever way the threads are driven; which lines a hit shows is decided here
// as well.

#include "base/osconventions.h"
#include "logs/translations.h"
#include "search/hitgroup.h"
#include "search/searchmode.h"
#include "search/showntimes.h"
#include "search/textmatch.h"

#include <QByteArray>
#include <QMutex>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace qm {

// What the scan of one log gives: its group, the combat logs of its day and, where there are
// any, the times of its shown lines.
struct FileResult {
    HitGroup group;
    QStringList combat_logs;
    ShownTimes times;
};

// The combat logs whose translations the result of a log keeps; asked of logs with hits only.
using CombatLogsOf = std::function<QStringList(const LogEntry&)>;

// Scans one log, read into `buffer`: its group with the speakers of its shown lines and, where
// its day has combat logs, their times, or nothing without hits. `too_large` tells a log that could
// not be read whole.
std::optional<FileResult> scan_one(const LogEntry& entry, const FoldedPattern& pattern,
                                   SearchMode mode, QByteArray& buffer,
                                   const CombatLogsOf& combat_logs_of, bool& too_large);

// The combat logs of a day, each folder listed once by whichever worker asks first.
class SharedCombatListing {
public:
    explicit SharedCombatListing(const OsConventions& os)
        : m_os(os)
        , m_listing(os)
    {}
    QStringList files_of(const LogEntry& entry)
    {
        const auto source = translation_source(entry.path, m_os);
        if (!source)
            return {};
        QMutexLocker lock(&m_mutex);
        return m_listing.files_of(*source);
    }

private:
    OsConventions m_os;
    QMutex m_mutex;
    CombatLogListing m_listing;
};

// Loads the translations of a log's shown lines right after its scan, while the other workers
// still scan. Chat logs of one day and folder share their combat logs, which are then read
// for each of them: seldom more than one, and each keeps only what its own lines show.
// The combat logs are read into the buffer the chat log was read into.
// The strings of the translations are shared through `strings` with those of the other logs
// the thread loaded.
void load_translations_of(FileResult& file, QByteArray& buffer, SharedStrings& strings);

// Where each speaker run begins: a new run starts wherever `character` differs from the line
// before (exact comparison).
std::vector<qint32> speaker_runs(const ParsedLog& parsed);

// The lines shown for the given hits (ascending, distinct) among `line_count` lines whose
// speaker runs begin at `run_starts`: a hit in run r shows runs r-2 to r+2, clipped at the
// file's ends. Linear in the number of runs and hits, not of lines.
LineRuns context_lines(const std::vector<qint32>& run_starts, qint32 line_count,
                       const LineRuns& hits);

}  // namespace qm
