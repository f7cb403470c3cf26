#pragma once

#include "logs/dayspan.h"
#include "logs/logentry.h"
#include "search/hitgroup.h"
#include "search/searchmode.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace qm {

// One step of a search that found something. The groups stay as the scan returned them, their
// spam sets included.
struct SearchHistoryEntry {
    HitGroups hits;
    LogEntries files;
    LogEntries pool;  // the refinement pool restored with the step: the same list as files
    QString pattern;
    qsizetype count = 0;  // hit lines over all groups
    qsizetype filecount = 0;
    qsizetype too_large = 0;  // logs of the pool left out as too large to be read whole
    DaySpan span{};           // the days the search covered; its refinements keep them
};

// Hit lines over all groups.
qsizetype hit_count(const HitGroups& hits);

// "Scanne {n} Datei(en)..."
QString scanning_status(qsizetype files);
// "Suche abgebrochen."
QString stopped_status();
// "{count} Treffer in {files} Datei(en)", or "Keine Treffer." for no files with hits; then a
// note on the logs that were too large to be read whole, if any.
QString hits_status(qsizetype count, qsizetype files, qsizetype too_large = 0);
// A history step's button: "  {term}  ({hits}/{files})", then " · {days}" for a step whose
// search covered a span of days.
QString history_button_text(const SearchHistoryEntry& step);

// The search flow behind a search panel, without a widget: a search, its refinements and the
// history of the steps that found something, with the status to show. Scans run elsewhere;
// the session says what to scan and takes the result of the request made last, dropping any
// older one that still comes in.
class SearchSession {
public:
    // What the caller is to scan; `id` goes back with its result.
    struct Scan {
        quint64 id = 0;
        LogEntries pool;
        QString pattern;
        SearchMode mode = SearchMode::All;
        DaySpan span{};
    };

    // A new search for the typed term over those of `selected` whose day lies in `span`.
    // Nothing is scanned for an empty term, nor for an empty pool, for which `refusal` is set
    // to "Keine Dateien." ("Keine Dateien im Zeitraum." when only the span left none); neither
    // changes the session. A search that starts clears the history.
    std::optional<Scan> search(const QString& typed, const LogEntries& selected, SearchMode mode,
                               QString* refusal = nullptr, const DaySpan& span = {});
    // A refinement of the current step's files, over the same span of days; nothing without a
    // term or files.
    std::optional<Scan> refine(const QString& typed, SearchMode mode);
    // The result of scan `id`. False, and nothing changes, when a later request replaced it.
    // With hits the step joins the history.
    bool finish(quint64 id, HitGroups hits, LogEntries files, qsizetype too_large = 0);
    // Goes back to history step `index`, dropping the steps after it; false for no such step.
    bool restore(qsizetype index);
    // Forgets the results and the history. A scan still running is not stopped: its result
    // still comes in, as the last request made.
    void reset();
    // Stops waiting for the scan still to come: its result is dropped should it come in, and
    // the session is as it was before the scan began, with the history that a search cleared.
    // The status says the search was stopped. False, and nothing changes, when no scan runs.
    bool stop();

    // A scan whose result is still to come.
    bool scanning() const noexcept { return _running.has_value(); }
    const HitGroups& hits() const noexcept { return _hits; }
    const LogEntries& files() const noexcept { return _files; }
    const LogEntries& refine_pool() const noexcept { return _pool; }
    const QList<SearchHistoryEntry>& history() const noexcept { return _history; }
    QStringList history_texts() const;
    // What the status line says about the search: the scan running or the last result; empty
    // after a reset.
    const QString& status() const noexcept { return _status; }

private:
    Scan _start(const LogEntries& pool, const QString& pattern, SearchMode mode,
                const DaySpan& span);

    quint64 _next_id = 1;
    std::optional<Scan> _running;
    HitGroups _hits;
    LogEntries _files;
    LogEntries _pool;
    DaySpan _span;  // of the step shown, handed on to its refinements
    QList<SearchHistoryEntry> _history;
    // The history that the running search cleared, kept until its result is in for a stop to
    // bring back.
    QList<SearchHistoryEntry> _cleared_history;
    QString _status;
};

}  // namespace qm
