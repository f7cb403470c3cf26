#include "logs/dayspan.h"

#include "logs/logfilename.h"

#include <limits>
#include <vector>

using namespace Qt::StringLiterals;

namespace qm {

namespace {

// A day as one comparable number; 0 for no day.
qint64 day_key(QStringView date) noexcept
{
    const QDate day = log_name_day(date);
    return day.isValid() ? day.toJulianDay() : 0;
}

qint64 day_key(QDate day) noexcept
{
    return day.toJulianDay();
}

QString day_text(QDate day)
{
    return day.toString(u"dd.MM.yyyy"_s);
}

// The span's ends as day keys; an open end reaches past every day.
struct Bounds {
    qint64 first;
    qint64 last;

    explicit Bounds(const DaySpan& span) noexcept
        : first(span.first ? day_key(*span.first) : 1)
        , last(span.last ? day_key(*span.last) : std::numeric_limits<qint64>::max())
    {}

    bool holds(QStringView date) const noexcept
    {
        const qint64 key = day_key(date);
        return key != 0 && key >= first && key <= last;
    }
};

}  // namespace

bool DaySpan::covers(QStringView date) const noexcept
{
    return all_days() || Bounds(*this).holds(date);
}

QString DaySpan::text() const
{
    if (first && last)
        return day_text(*first) + u'\u2013' + day_text(*last);
    if (first)
        return u"ab "_s + day_text(*first);
    if (last)
        return u"bis "_s + day_text(*last);
    return {};
}

DaySpan DaySpan::last_days(int days, QDate today)
{
    return {today.addDays(1 - days), today};
}

DaySpan DaySpan::year_of(QDate today)
{
    return {QDate(today.year(), 1, 1), QDate(today.year(), 12, 31)};
}

LogEntries narrowed(const LogEntries& entries, const DaySpan& span)
{
    if (span.all_days())
        return entries;
    const Bounds bounds(span);
    // Two passes: the dates are cheap to read twice, while a growing list would copy its
    // records again and again.
    std::vector<bool> held(size_t(entries.size()));
    qsizetype count = 0;
    for (qsizetype i = 0; i < entries.size(); ++i)
        count += held[size_t(i)] = bounds.holds(entries[i].date);
    if (count == entries.size())
        return entries;
    LogEntries out;
    out.reserve(count);
    for (qsizetype i = 0; i < entries.size(); ++i)
        if (held[size_t(i)])
            out.append(entries[i]);
    return out;
}

}  // namespace qm
