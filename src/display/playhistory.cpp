/*
 * Groups chat log entries into one row of days per character and places those rows as squares in a
 * year's calendar. The constructor does the grouping, sorting and merging once; day() and
 * days_in() then use binary searches, which work because it leaves the days of a row ascending and
 * unique. The layout functions are plain arithmetic on the struct's fields, and cell_at() undoes
 * the placing of cell_rect(), so the two must change together. Dates are compared and subtracted
 * as Julian day numbers.
 */
#include "display/playhistory.h"

#include "logs/logfilename.h"

#include <QHash>
#include <QLocale>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace qm {

PlayHistory::PlayHistory(LogEntries entries)
    : _entries(std::move(entries))
{
    QHash<QString, qsizetype> row_of;
    // The index lists a character's logs together, so the last row found is nearly always the
    // one wanted and the hash is asked once per character.
    qsizetype last_row = -1;
    for (qsizetype i = 0; i < _entries.size(); ++i) {
        const LogEntry& entry = _entries[i];
        const QDate day = log_name_day(entry.date);
        // Skipped before a row is made, so a character none of whose logs has a day gets no row.
        if (!day.isValid())
            continue;
        qsizetype row = last_row;
        if (row < 0 || _rows[row].character != entry.folder_name) {
            const auto found = row_of.constFind(entry.folder_name);
            if (found == row_of.cend()) {
                row = _rows.size();
                row_of.insert(entry.folder_name, row);
                _rows.append({entry.folder_name, {}});
            } else {
                row = *found;
            }
            last_row = row;
        }
        // A negative size is raised to 0 here, as it would otherwise lower the day's sum when logs
        // are merged below.
        _rows[row].days.push_back({day.toJulianDay(), std::max<qint64>(entry.size, 0), i});
    }

    QList<int> years;
    const auto by_day = [](const HistoryDay& a, const HistoryDay& b) {
        return a.julian < b.julian;
    };
    for (HistoryRow& row : _rows) {
        // The index lists a folder's logs in the order of its listings, which is by name and
        // so by day more often than not. Stable, so that of several logs of one day the first
        // in index order comes first.
        if (!std::is_sorted(row.days.begin(), row.days.end(), by_day))
            std::stable_sort(row.days.begin(), row.days.end(), by_day);
        std::vector<HistoryDay> merged;
        merged.reserve(row.days.size());
        for (const HistoryDay& d : row.days) {
            // Two logs of one day with 3000 and 500 bytes become one day of 3500, which keeps the
            // entry index of the first.
            if (!merged.empty() && merged.back().julian == d.julian)
                merged.back().size += d.size;
            else
                merged.push_back(d);
        }
        row.days = std::move(merged);
        // One look per year played rather than per day.
        auto it = row.days.cbegin();
        while (it != row.days.cend()) {
            const int year = QDate::fromJulianDay(it->julian).year();
            years.append(year);
            // The search for 1 January of the next year lands past at least the current day, so
            // the loop always advances.
            const qint64 next = QDate(year + 1, 1, 1).toJulianDay();
            it = std::lower_bound(it, row.days.cend(), next,
                                  [](const HistoryDay& d, qint64 j) { return d.julian < j; });
        }
    }
    std::sort(years.begin(), years.end());
    years.erase(std::unique(years.begin(), years.end()), years.end());
    _years = std::move(years);
}

const HistoryDay* PlayHistory::day(qsizetype row, QDate day) const
{
    if (row < 0 || row >= _rows.size() || !day.isValid())
        return nullptr;
    const std::vector<HistoryDay>& days = _rows[row].days;
    const qint64 julian = day.toJulianDay();
    const auto it = std::lower_bound(days.begin(), days.end(), julian,
                                     [](const HistoryDay& d, qint64 j) { return d.julian < j; });
    return it != days.end() && it->julian == julian ? &*it : nullptr;
}

std::pair<const HistoryDay*, const HistoryDay*> PlayHistory::days_in(qsizetype row, int year) const
{
    if (row < 0 || row >= _rows.size())
        return {nullptr, nullptr};
    const std::vector<HistoryDay>& days = _rows[row].days;
    const qint64 first = QDate(year, 1, 1).toJulianDay();
    const qint64 last = QDate(year, 12, 31).toJulianDay();
    const auto by_day = [](const HistoryDay& d, qint64 j) {
        return d.julian < j;
    };
    const auto begin = std::lower_bound(days.begin(), days.end(), first, by_day);
    // Searching for the day after 31 December makes the end exclusive; a year without days gives
    // two equal pointers.
    const auto end = std::lower_bound(begin, days.end(), last + 1, by_day);
    // Built from data() because the end may lie past the last element, where an iterator must not
    // be dereferenced.
    const HistoryDay* base = days.data();
    return {base + (begin - days.begin()), base + (end - days.begin())};
}

int history_shade(qint64 size) noexcept
{
    // An evening's chat log of a few hours runs to some ten kilobytes; a long night of play, a
    // raid or an event, to a hundred and more.
    constexpr qint64 KB = 1024;
    // The limits are exclusive: 8191 bytes give shade 1, 8192 give 2. The dialog's legend states
    // the same limits as text.
    if (size < 8 * KB)
        return 1;
    if (size < 32 * KB)
        return 2;
    if (size < 128 * KB)
        return 3;
    return 4;
}

QString history_size_text(qint64 size)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    if (size < 1024)
        return u"%1 Bytes"_s.arg(size);
    if (size < 1024 * 1024)
        return german.toString(double(size) / 1024, 'f', 1) + u" KB"_s;
    return german.toString(double(size) / (1024 * 1024), 'f', 1) + u" MB"_s;
}

// ---- Layout -----------------------------------------------------------------------------------

qint64 HistoryLayout::first_monday() const noexcept
{
    const QDate first(year, 1, 1);
    // dayOfWeek() runs from 1 for Monday to 7 for Sunday: 1 January 2023, a Sunday, goes back 6
    // days to 26 December 2022.
    return first.toJulianDay() + 1 - first.dayOfWeek();
}

int HistoryLayout::weeks() const noexcept
{
    // 53 as a rule; a leap year that begins on a Sunday needs 54, as in 2012, where 31 December
    // lies 371 days after the first Monday.
    return int((QDate(year, 12, 31).toJulianDay() - first_monday()) / 7) + 1;
}

QSize HistoryLayout::size() const noexcept
{
    const int width = margin + name_width + weeks() * (cell + gap) - gap + margin;
    const int height = margin + header_height + int(rows) * (band_height() + band_gap) -
                       (rows > 0 ? band_gap : 0) + margin;
    return {width, height};
}

QRect HistoryLayout::band_rect(qsizetype row) const noexcept
{
    const int top = margin + header_height + int(row) * (band_height() + band_gap);
    return {margin + name_width, top, weeks() * (cell + gap) - gap, band_height()};
}

QRect HistoryLayout::cell_rect(qsizetype row, QDate day) const noexcept
{
    if (!day.isValid() || day.year() != year || row < 0 || row >= rows)
        return {};
    return cell_in_band(band_rect(row), day.toJulianDay() - first_monday());
}

QRect HistoryLayout::cell_in_band(const QRect& band, qint64 since_monday) const noexcept
{
    const int column = int(since_monday / 7);
    const int weekday = int(since_monday % 7);
    return {band.left() + column * (cell + gap), band.top() + weekday * (cell + gap), cell, cell};
}

std::optional<HistoryCell> HistoryLayout::cell_at(QPoint point) const noexcept
{
    const int pitch = cell + gap;
    const int band_pitch = band_height() + band_gap;
    const int x = point.x() - (margin + name_width);
    const int y = point.y() - (margin + header_height);
    // Integer division rounds towards zero, so without this test a point just left of or above the
    // squares would count as column or row 0.
    if (x < 0 || y < 0)
        return std::nullopt;
    const qsizetype row = y / band_pitch;
    const int in_band = y % band_pitch;
    // With the default pitch of 13, x = 23 leaves 10 and hits column 1, while x = 24 leaves 11 and
    // falls into the gap.
    if (row >= rows || in_band >= band_height() || x % pitch >= cell || in_band % pitch >= cell)
        return std::nullopt;
    const int column = x / pitch;
    const int weekday = in_band / pitch;
    const QDate day = QDate::fromJulianDay(first_monday() + qint64(column) * 7 + weekday);
    // Also turns away points right of the last column, since x has no upper bound above, and
    // places in the first and last week that belong to a neighbouring year.
    if (day.year() != year)
        return std::nullopt;
    return HistoryCell{row, day};
}

}  // namespace qm
