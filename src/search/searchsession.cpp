#include "search/searchsession.h"

#include "base/allocator.h"
#include "base/charclass.h"

#include <utility>

using namespace Qt::StringLiterals;

namespace qm {

qsizetype hit_count(const HitGroups& hits)
{
    qsizetype count = 0;
    for (const HitGroup& group : hits)
        count += group.hit_indices.size();
    return count;
}

QString scanning_status(qsizetype files)
{
    return u"Scanne %1 Datei(en)..."_s.arg(files);
}

QString stopped_status()
{
    return u"Suche abgebrochen."_s;
}

QString hits_status(qsizetype count, qsizetype files, qsizetype too_large)
{
    QString status =
        files == 0 ? u"Keine Treffer."_s : u"%1 Treffer in %2 Datei(en)"_s.arg(count).arg(files);
    // A log cut at what can be read would look searched; it is named as left out instead.
    if (too_large > 0)
        status +=
            u" – %1 Datei(en) zu groß, um sie ganz zu lesen, nicht durchsucht."_s.arg(too_large);
    return status;
}

QString history_button_text(const SearchHistoryEntry& step)
{
    // One pass over the placeholders, so a "%2" typed into the term stays as it is.
    QString text = u"  %1  (%2/%3)"_s.arg(step.pattern, QString::number(step.count),
                                          QString::number(step.filecount));
    if (!step.span.all_days())
        text += u" \u00b7 "_s + step.span.text();
    return text;
}

std::optional<SearchSession::Scan> SearchSession::search(const QString& typed,
                                                         const LogEntries& selected,
                                                         SearchMode mode, QString* refusal,
                                                         const DaySpan& span)
{
    const QString pattern = trimmed(typed);
    if (pattern.isEmpty())
        return std::nullopt;
    const LogEntries pool = narrowed(selected, span);
    if (pool.isEmpty()) {
        // Logs that lie outside the span are named apart, so nobody takes them for missing.
        if (refusal)
            *refusal = selected.isEmpty() ? u"Keine Dateien."_s : u"Keine Dateien im Zeitraum."_s;
        return std::nullopt;
    }
    // The history goes from sight at once but is kept until the result is in. A search that
    // overtakes another finds it kept already, and the history then is empty. (The steps of a
    // broad search hold much; they are taken apart off this thread.)
    if (!_history.isEmpty())
        release_in_background(std::exchange(_cleared_history, std::exchange(_history, {})));
    return _start(pool, pattern, mode, span);
}

std::optional<SearchSession::Scan> SearchSession::refine(const QString& typed, SearchMode mode)
{
    const QString pattern = trimmed(typed);
    if (pattern.isEmpty() || _pool.isEmpty())
        return std::nullopt;
    return _start(_pool, pattern, mode, _span);
}

SearchSession::Scan SearchSession::_start(const LogEntries& pool, const QString& pattern,
                                          SearchMode mode, const DaySpan& span)
{
    _running = Scan{_next_id++, pool, pattern, mode, span};
    _status = scanning_status(pool.size());
    return *_running;
}

bool SearchSession::finish(quint64 id, HitGroups hits, LogEntries files, qsizetype too_large)
{
    if (!_running || _running->id != id)
        return false;
    const QString pattern = _running->pattern;
    _span = _running->span;
    _running.reset();
    release_in_background(std::exchange(_cleared_history, {}));
    const qsizetype count = hit_count(hits);
    _status = hits_status(count, files.size(), too_large);
    if (!hits.isEmpty())
        _history.append({hits, files, files, pattern, count, files.size(), too_large, _span});
    release_in_background(std::exchange(_hits, std::move(hits)));
    _pool = files;
    _files = std::move(files);
    return true;
}

bool SearchSession::restore(qsizetype index)
{
    if (index < 0 || index >= _history.size())
        return false;
    // The steps after `index` go off this thread, taken out before anything here lets go of them.
    std::pair<QList<SearchHistoryEntry>, HitGroups> dropped{_history.mid(index + 1), _hits};
    _history.resize(index + 1);
    const SearchHistoryEntry& step = _history.back();
    _hits = step.hits;
    _files = step.files;
    _pool = step.pool;
    _span = step.span;
    _status = hits_status(step.count, step.filecount, step.too_large);
    release_in_background(std::move(dropped));
    return true;
}

void SearchSession::reset()
{
    release_in_background(std::exchange(_hits, {}));
    _files = {};
    _pool = {};
    _span = {};
    release_in_background(std::exchange(_history, {}));
    release_in_background(std::exchange(_cleared_history, {}));
    _status.clear();
}

bool SearchSession::stop()
{
    if (!_running)
        return false;
    _running.reset();
    if (!_cleared_history.isEmpty())
        _history = std::exchange(_cleared_history, {});
    _status = stopped_status();
    return true;
}

QStringList SearchSession::history_texts() const
{
    QStringList texts;
    for (const SearchHistoryEntry& step : _history)
        texts.append(history_button_text(step));
    return texts;
}

}  // namespace qm
