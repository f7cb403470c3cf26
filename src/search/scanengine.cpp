#include "search/scanengine.h"

#include "base/buffers.h"
#include "search/filescan.h"
#include "search/linetable.h"
#include "search/textmatch.h"

#include <QMutex>

#include <algorithm>
#include <memory>
#include <optional>

namespace qm {

namespace {

// ---- Things each thread takes for a file and hands back -----------------------------------
// File buffers are kept between files and scans (base/buffers.h); the translations' shared
// strings between the files of one scan.

template <typename T>
class ReusePool {
public:
    T acquire()
    {
        QMutexLocker lock(&m_mutex);
        return m_free.isEmpty() ? T() : m_free.takeLast();
    }
    void release(T&& item)
    {
        QMutexLocker lock(&m_mutex);
        m_free.append(std::move(item));
    }
    // Lets go of the items not in use.
    void clear()
    {
        QList<T> gone;
        QMutexLocker lock(&m_mutex);
        gone.swap(m_free);
    }

private:
    QMutex m_mutex;
    QList<T> m_free;
};

ReusePool<QByteArray>& buffer_pool()
{
    static ReusePool<QByteArray> pool;
    return pool;
}

}  // namespace

ScanResult scan_entries(const LogEntries& entries, const QString& pattern, SearchMode mode,
                        const OsConventions& os, WorkProgress* progress)
{
    const FoldedPattern folded(pattern);
    const qsizetype n = entries.size();
    // Most logs have no hits: a slot holds a log's result only when it has one.
    std::vector<std::unique_ptr<FileResult>> slots(static_cast<size_t>(n));
    std::vector<char> too_large(static_cast<size_t>(n), 0);
    SharedCombatListing listing(os);
    const CombatLogsOf combat_logs_of = [&listing](const LogEntry& entry) {
        return listing.files_of(entry);
    };
    // Days repeat their translations: the texts of a broad result are held once per thread,
    // not once per log.
    ReusePool<SharedStrings> strings;
    if (progress)
        progress->total = n;
    parallel_for(n, progress, [&](qsizetype i) {
        QByteArray buffer = buffer_pool().acquire();
        bool large = false;
        if (std::optional<FileResult> found =
                scan_one(entries[i], folded, mode, buffer, combat_logs_of, large))
            slots[size_t(i)] = std::make_unique<FileResult>(std::move(*found));
        too_large[size_t(i)] = large;
        if (slots[size_t(i)] && !(progress && progress->stopped())) {
            SharedStrings shared = strings.acquire();
            load_translations_of(*slots[size_t(i)], buffer, shared);
            strings.release(std::move(shared));
        }
        if (slots[size_t(i)]) {
            // A broad result keeps many groups for long: none keeps room it does not use.
            HitGroup& group = slots[size_t(i)]->group;
            group.hit_indices.squeeze();
            group.show_indices.squeeze();
            group.shown_speaker.squeeze();
        }
        if (worth_keeping(buffer.capacity()))
            buffer_pool().release(std::move(buffer));
        if (progress)
            progress->step();
    });
    // The buffers grew to the largest logs read and the tables to their lines: a result kept
    // for long should not pin them.
    line_tables().clear();
    buffer_pool().clear();

    ScanResult result;
    const auto with_hits = std::count_if(
        slots.cbegin(), slots.cend(), [](const std::unique_ptr<FileResult>& s) { return bool(s); });
    result.hits.reserve(with_hits);
    result.files_with_hits.reserve(with_hits);
    for (std::unique_ptr<FileResult>& slot : slots) {
        if (!slot)
            continue;
        result.files_with_hits.append(slot->group.entry);
        result.hits.append(std::move(slot->group));
        slot.reset();
    }
    for (qsizetype i = 0; i < n; ++i)
        if (too_large[size_t(i)])
            result.too_large.append(entries[i]);
    return result;
}

}  // namespace qm
