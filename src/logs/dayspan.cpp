#include "logs/dayspan.h"

#include "base/charclass.h"

#include <vector>

using namespace Qt::StringLiterals;

namespace qm {

namespace {

// Reads `count` decimal digits from `date` at `i` into `value`, moving `i` past them.
bool read_number(QStringView date, qsizetype& i, int count, int& value) noexcept
{
    value = 0;
    for (int k = 0; k < count; ++k) {
        if (i >= date.size())
            return false;
        const char16_t u = date[i].unicode();
        if (u >= '0' && u <= '9') {
            value = value * 10 + (u - '0');
            ++i;
            continue;
        }
        const CodePoint cp = code_point_at(date, i);
        if (!is_digit(cp.value))
            return false;
        value = value * 10 + QChar::digitValue(cp.value);
        i += cp.units;
    }
    return true;
}

bool read_dash(QStringView date, qsizetype& i) noexcept
{
    if (i >= date.size() || date[i] != u'-')
        return false;
    ++i;
    return true;
}

// A day as one comparable number, yyyymmdd; 0 for no day.
int day_key(QStringView date) noexcept
{
    qsizetype i = 0;
    int y = 0, m = 0, d = 0;
    if (!read_number(date, i, 4, y) || !read_dash(date, i) || !read_number(date, i, 2, m) ||
        !read_dash(date, i) || !read_number(date, i, 2, d) || i != date.size())
        return 0;
    if (!QDate::isValid(y, m, d))
        return 0;
    return y * 10000 + m * 100 + d;
}

int day_key(QDate day) noexcept
{
    return day.year() * 10000 + day.month() * 100 + day.day();
}

QString day_text(QDate day)
{
    return day.toString(u"dd.MM.yyyy"_s);
}

// The span's ends as day keys; an open end reaches past every day.
struct Bounds {
    int first;
    int last;

    explicit Bounds(const DaySpan& span) noexcept
        : first(span.first ? day_key(*span.first) : 1)
        , last(span.last ? day_key(*span.last) : 99999999)
    {}

    bool holds(QStringView date) const noexcept
    {
        const int key = day_key(date);
        return key != 0 && key >= first && key <= last;
    }
};

}  // namespace

std::optional<QDate> calendar_day(QStringView date) noexcept
{
    const int key = day_key(date);
    if (key == 0)
        return std::nullopt;
    return QDate(key / 10000, key / 100 % 100, key % 100);
}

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
