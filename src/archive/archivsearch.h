#pragma once

// The archive's search over whole copies: plain lower-cased substrings of the speakers and
// cleaned messages, a history of search and refinement steps, and the reading pane's HTML.
// The history lives on the GUI thread; the filtering, which reads every copy the first time,
// can run on a worker with a copy of the content cache.

#include "archive/archivdata.h"
#include "base/osconventions.h"
#include "base/work.h"
#include "logs/parsedlog.h"
#include "search/searchmode.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUtf8StringView>

#include <mutex>
#include <optional>

namespace qm {

inline constexpr QStringView ARCHIV_NO_HITS = u"Keine Treffer.";
// A span of days that holds none of the copies.
inline constexpr QStringView ARCHIV_NONE_IN_SPAN = u"Keine Dateien im Zeitraum.";

// The reading pane before anything was clicked.
inline constexpr QStringView ARCHIV_PANE_START =
    u"<div style=\"color:#4b5563;padding:24px;\">Archiv erstellen und Eintrag wählen.</div>";

struct ArchivSearchStep {
    QString pattern;  // trimmed and lower-cased
    ArchivData data;
    qsizetype count = 0;  // matching copies
    SearchMode mode = SearchMode::All;
    DaySpan span{};  // the days the search covered; its refinements keep them
};

// The bytes of each copy, read once: a copy that changes on disk is filtered by its first
// content until the cache is emptied. An unreadable copy is cached as empty. The bytes as they
// stand in the file take less room than the lines parsed from them, and the filter screens them
// without parsing most lines. The copies a filter reads are packed into large blocks that the
// cache owns (see pack()); a copy of the cache shares them.
class ContentCache {
public:
    // The bytes of a copy read before, or null; many threads may look while nothing is added.
    const QByteArray* find(const QString& path) const
    {
        const auto it = m_copies.constFind(path);
        return it == m_copies.cend() ? nullptr : &*it;
    }
    // Keeps `bytes` as the copy's content unless it holds one already.
    void insert(const QString& path, QByteArray bytes);
    bool contains(const QString& path) const { return m_copies.contains(path); }
    qsizetype size() const noexcept { return m_copies.size(); }
    // The bytes of all copies held.
    qsizetype content_bytes() const noexcept { return m_bytes; }
    void clear()
    {
        m_copies.clear();
        m_blocks.clear();
        m_bytes = 0;
    }
    // An entry under a renamed copy's old path moves to its new path.
    void apply_renames(const QList<RenamedCopy>& renamed);

    // Packs copies read by many threads at once into blocks of a few MB each. Memory that a
    // process has never touched costs a page fault per page, and on a first search that reads
    // a few GB these dominate; copying each copy from a reused buffer into a block takes the
    // faults in a few large areas instead of one allocation per copy, and lets the cache go in
    // a few frees. The blocks become the cache's in adopt().
    class Packer {
    public:
        // The copy `bytes` in a block: it stays valid while the packer or, after adopt(), the
        // cache holds the block. Many threads may pack at once.
        QByteArray pack(QByteArrayView bytes);

    private:
        friend class ContentCache;
        std::mutex m_mutex;
        QList<QByteArray> m_blocks;
        qsizetype m_used = 0;  // of the last block
    };
    // Keeps the blocks of `packer`, so that the copies packed there can be inserted.
    void adopt(Packer& packer);

private:
    QHash<QString, QByteArray> m_copies;
    QList<QByteArray> m_blocks;  // where packed copies lie
    qsizetype m_bytes = 0;
};

// The search text as compared: trimmed of white space and Unicode lower-cased.
QString search_pattern(QStringView text);

// Whether `text`, Unicode lower-cased, contains `pattern` (already lower-cased) literally.
bool lowered_contains(QUtf8StringView text, QStringView pattern);

struct FilterResult {
    ArchivData data;
    qsizetype count = 0;
};

// _filter: the copies of `data` in which a speaker (Character, All) or, failing that, a
// cleaned message (Text, All) contains `pattern`; characters with their matching copies
// only, in order. The copies are looked at on the scan's threads. `progress`, when given,
// counts the copies looked at out of all of `data`; cancelling it stops the filter with a
// partial result.
FilterResult filter_archiv(const ArchivData& data, QStringView pattern, SearchMode mode,
                           ContentCache& cache, WorkProgress* progress = nullptr);

enum class SearchOutcome {
    Ignored,  // blank text, no archive or no pool: nothing changed
    NoHits,   // status "Keine Treffer."
    Hits,     // a new step; tree and status from last_step()
};

// One search or refinement to filter: what the history needs to take its result.
struct FilterRequest {
    bool refine = false;
    QString pattern;  // trimmed and lower-cased, never empty
    SearchMode mode = SearchMode::All;
    ArchivData data;  // what is filtered: the archive narrowed to the span, or the pool
    DaySpan span{};   // of the search, or of the step refined
};

// The history of the archive's search and the pool that the next refinement filters.
class ArchivSearch {
public:
    // What _do_search and _do_refine filter, or nothing when the request is ignored (blank
    // text, no archive, no pool). A search covers the copies of `archive` in `span` (see
    // narrowed()); when the span leaves none, the request holds no data. The filter may run
    // anywhere; take() then takes its result.
    std::optional<FilterRequest>
    search_request(QStringView text, SearchMode mode, const ArchivData& archive,
                   const DaySpan& span = {}, const OsConventions& os = OsConventions::host()) const;
    std::optional<FilterRequest> refine_request(QStringView text, SearchMode mode) const;
    // Takes the result of a filtered request as search() and refine() do: a search starts a
    // new history, also without hits; a refinement without hits changes nothing.
    SearchOutcome take(const FilterRequest& request, FilterResult result);

    // _do_search: a search that is not ignored starts a new history, also when it finds
    // nothing (the history area must then be redrawn, empty).
    SearchOutcome search(QStringView text, SearchMode mode, const ArchivData& archive,
                         ContentCache& cache, const DaySpan& span = {},
                         const OsConventions& os = OsConventions::host());
    // _do_refine: filters the pool; without hits nothing changes.
    SearchOutcome refine(QStringView text, SearchMode mode, ContentCache& cache);
    // _restore: the step at `index` becomes the last; later steps are dropped. Null when there
    // is no such step.
    const ArchivSearchStep* restore(qsizetype index);
    // Back to no search (reset, build).
    void clear();

    const QList<ArchivSearchStep>& history() const noexcept { return m_history; }
    const ArchivSearchStep* last_step() const noexcept
    {
        return m_history.isEmpty() ? nullptr : &m_history.back();
    }
    // Null when no search is active.
    const ArchivData* pool() const noexcept { return m_pool ? &*m_pool : nullptr; }

    // The texts of the history buttons, oldest first.
    QStringList history_texts() const;

    // Renamed copies keep their place in the pool and in every step.
    void apply_renames(const QList<RenamedCopy>& renamed);

private:
    QList<ArchivSearchStep> m_history;
    std::optional<ArchivData> m_pool;
};

// "  {pattern}  ({count})", and " · {span}" when the step covered a span of days.
QString history_button_text(const ArchivSearchStep& step);

// "{count} Treffer", or "Keine Treffer." for none.
QString archiv_status_text(qsizetype count);

// After a rename, the whole archive, the search and the content cache follow the renamed copies,
// so whatever the tree shows, no copy drops out of the archive.
void follow_renames(const QList<RenamedCopy>& renamed, ArchivData& archive, ArchivSearch& search,
                    ContentCache& cache);

// The reading pane for a copy with this stem and these lines: a header with the stem, every
// run of Dialog lines folded into one notice (no line counts as released), every other line
// plain with its speaker's colour.
QString archiv_pane_html(QStringView stem, const ParsedLog& lines);

// The same for the copy at `path`, read anew; an unreadable copy shows the header alone.
QString archiv_pane_html(const QString& path, const OsConventions& os);

}  // namespace qm
