#pragma once

// The play history: for each character, on which days a chat log was written and how large it
// is, laid out as a calendar of days per year (columns are weeks from Monday, rows weekdays, one
// band of seven rows per character). Everything comes from the folder listing: no log is read.

#include "logs/logentry.h"

#include <QDate>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

#include <optional>
#include <vector>

namespace qm {

// One day of one character: the summed size of its chat logs of that day, and the first of
// them in index order (the one a click opens).
struct HistoryDay {
    qint64 julian = 0;  // QDate::toJulianDay
    qint64 size = 0;
    qsizetype entry = 0;  // index into PlayHistory::entries()
};

struct HistoryRow {
    QString character;
    std::vector<HistoryDay> days;  // in date order, one per day
};

class PlayHistory {
public:
    PlayHistory() = default;
    // One row per character folder, in the order in which the entries first name it. A log
    // whose name holds no calendar day (log_name_day) has no place in a calendar and is left
    // out. A log whose size is unknown counts as empty.
    explicit PlayHistory(LogEntries entries);

    const LogEntries& entries() const noexcept { return _entries; }
    const QList<HistoryRow>& rows() const noexcept { return _rows; }
    // The years that hold at least one day, ascending.
    const QList<int>& years() const noexcept { return _years; }

    // The day of `row` on `day`, or null when that character has no log then.
    const HistoryDay* day(qsizetype row, QDate day) const;
    // The days of `row` within `year`, in date order.
    std::pair<const HistoryDay*, const HistoryDay*> days_in(qsizetype row, int year) const;

private:
    LogEntries _entries;
    QList<HistoryRow> _rows;
    QList<int> _years;
};

// How large a day's logs are, in shades 1 (smallest) to HISTORY_SHADES; a day without a log has
// no shade.
inline constexpr int HISTORY_SHADES = 4;
int history_shade(qint64 size) noexcept;

// "12,3 KB" and the like, with the German decimal comma.
QString history_size_text(qint64 size);

// Where a cell hit by a point lies.
struct HistoryCell {
    qsizetype row = 0;
    QDate day;

    friend bool operator==(const HistoryCell&, const HistoryCell&) = default;
};

// The geometry of one year's calendar in pixels: a column of names on the left, a line of
// month names on top, then per character a band of seven rows (Monday on top), one column per
// week. The first column holds 1 January, the last 31 December.
struct HistoryLayout {
    int year = 2000;
    qsizetype rows = 0;
    int cell = 11;           // side of a day's square
    int gap = 2;             // between squares
    int band_gap = 8;        // between two characters' bands
    int name_width = 150;    // the names' column
    int header_height = 18;  // the month names' line
    int margin = 8;          // around everything

    int weeks() const noexcept;
    int band_height() const noexcept { return 7 * (cell + gap) - gap; }
    QSize size() const noexcept;
    // The square of `day` in the band of `row`; empty when the day is outside the year.
    QRect cell_rect(qsizetype row, QDate day) const noexcept;
    // The band of `row`, all seven rows of squares.
    QRect band_rect(qsizetype row) const noexcept;
    // The cell under `point`: nothing in a gap, outside the bands or outside the year.
    std::optional<HistoryCell> cell_at(QPoint point) const noexcept;

    // The Julian day of the Monday on or before 1 January: the first column's top.
    qint64 first_monday() const noexcept;
    // The square of the day `since_monday` days after first_monday() in `band`; for drawing a
    // whole year without a calendar look per day.
    QRect cell_in_band(const QRect& band, qint64 since_monday) const noexcept;
};

}  // namespace qm
