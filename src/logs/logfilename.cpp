#include "logs/logfilename.h"

#include "base/charclass.h"

namespace qm {

namespace {

// Length in UTF-16 units of a digit at i, or 0.
qsizetype digit_at(QStringView s, qsizetype i) noexcept
{
    if (i >= s.size())
        return 0;
    const CodePoint cp = code_point_at(s, i);
    return is_digit(cp.value) ? cp.units : 0;
}

qsizetype digits_at(QStringView s, qsizetype i, int count) noexcept
{
    qsizetype n = 0;
    for (int k = 0; k < count; ++k) {
        const qsizetype d = digit_at(s, i + n);
        if (d == 0)
            return 0;
        n += d;
    }
    return n;
}

bool is_extension(QStringView tail) noexcept
{
    return tail == u".log" || tail == u".txt";
}

// The part after the date: "(?:\s.+)?\.(log|txt)$".
bool tail_matches(QStringView rest) noexcept
{
    if (is_extension(rest))
        return true;
    // "\s.+" then the extension: at least one character between, no LF anywhere.
    if (rest.size() < 1 + 1 + 4 || !is_space(rest[0].unicode()))
        return false;
    if (!is_extension(rest.last(4)))
        return false;
    return !rest.sliced(1, rest.size() - 5).contains(u'\n');
}

}  // namespace

qsizetype match_date_at(QStringView s, qsizetype i) noexcept
{
    qsizetype n = digits_at(s, i, 4);
    if (n == 0 || i + n >= s.size() || s[i + n] != u'-')
        return 0;
    ++n;
    const qsizetype m = digits_at(s, i + n, 2);
    if (m == 0 || i + n + m >= s.size() || s[i + n + m] != u'-')
        return 0;
    n += m + 1;
    const qsizetype d = digits_at(s, i + n, 2);
    return d == 0 ? 0 : n + d;
}

std::optional<LogFileName> parse_log_filename(QStringView name)
{
    qsizetype date_len = 0;
    const auto start = match_log_name_start(name, [&](const LogNameStart& at) {
        date_len = match_date_at(name, at.rest);
        return date_len != 0 && tail_matches(name.sliced(at.rest + date_len));
    });
    if (!start)
        return std::nullopt;
    return LogFileName{name.first(start->owner_end).toString(), start->logtype.toString(),
                       name.sliced(start->rest, date_len).toString()};
}

}  // namespace qm
