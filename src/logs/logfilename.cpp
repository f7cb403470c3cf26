/*
 * Recognises chat and combat log names and reads the day out of them, working on UTF-16 offsets.
 * parse_log_filename lets the header's matcher propose owner and log type, and accepts the first
 * proposal that a date and a fitting tail follow. The date is matched by shape alone there;
 * log_name_day checks it against the calendar separately.
 */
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
    // For " x.log", 6 units long, this looks at 1 unit: the size less the white space and the
    // extension.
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
    // For "2024-03-15" n goes from 5 to 8 here, and the day makes it 10.
    n += m + 1;
    const qsizetype d = digits_at(s, i + n, 2);
    return d == 0 ? 0 : n + d;
}

QDate log_name_day(QStringView date) noexcept
{
    // The length check also keeps the indexing below in range; a date with two-unit digits is
    // longer than 10 and ends here.
    if (date.size() != 10 || date[4] != u'-' || date[7] != u'-')
        return {};
    int fields[3] = {0, 0, 0};
    const std::pair<qsizetype, qsizetype> spans[3] = {{0, 4}, {5, 2}, {8, 2}};
    for (int f = 0; f < 3; ++f) {
        for (qsizetype i = spans[f].first; i < spans[f].first + spans[f].second; ++i) {
            const char16_t c = date[i].unicode();
            if (c < u'0' || c > u'9')
                return {};
            fields[f] = fields[f] * 10 + (c - u'0');
        }
    }
    // QDate has no year 0 and rejects days that are not in the month.
    return QDate(fields[0], fields[1], fields[2]);
}

std::optional<LogFileName> parse_log_filename(QStringView name)
{
    qsizetype date_len = 0;
    // Runs once per proposed start, and the matcher stops at the first true, so date_len belongs
    // to the start returned. In "A (Chatlog) B (Chatlog) 2024-03-15.log" the first start fails at
    // "B", and the owner becomes "A (Chatlog) B".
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
