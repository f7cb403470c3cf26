#pragma once

#include "logs/logentry.h"

#include <QDate>
#include <QString>
#include <QStringView>

#include <optional>

namespace qm {

// A span of calendar days that a search covers, by the date in each log's name. Both ends are
// included; a missing end leaves that side open, and with neither end the span is "all days".
struct DaySpan {
    std::optional<QDate> first;
    std::optional<QDate> last;

    bool all_days() const noexcept { return !first && !last; }
    // A date field as a file name writes it, read by log_name_day. A field that is no real
    // calendar day (the names are not checked when indexed) lies only in "all days": no
    // narrower span can say whether "2024-02-30" belongs to it.
    bool covers(QStringView date) const noexcept;
    // "01.03.2024–31.03.2024", "ab 01.03.2024", "bis 31.03.2024"; empty for all days.
    QString text() const;

    // The presets, relative to `today` so that a caller (and a test) chooses the day.
    static DaySpan last_days(int days, QDate today);  // `days` days ending with today
    static DaySpan year_of(QDate today);              // 1 January to 31 December

    friend bool operator==(const DaySpan&, const DaySpan&) = default;
};

// The entries whose date the span covers, in their order; `entries` itself for all days.
LogEntries narrowed(const LogEntries& entries, const DaySpan& span);

}  // namespace qm
