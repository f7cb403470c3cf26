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

// White space is always a single UTF-16 unit (see charclass.cpp).
bool space_at(QStringView s, qsizetype i) noexcept
{
    return i < s.size() && is_space(s[i].unicode());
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
    static constexpr QStringView types[] = {u"(Chatlog)", u"(Combatlog)"};
    // The owner is lazy: try every split after at least one character, leftmost first. The
    // owner's characters may not be LF, so the search ends at the first LF.
    if (name.isEmpty() || name[0] == u'\n')
        return std::nullopt;
    qsizetype owner_end = code_point_at(name, 0).units;
    for (; owner_end < name.size(); owner_end += code_point_at(name, owner_end).units) {
        if (!space_at(name, owner_end))
            continue;
        const qsizetype type_at = owner_end + 1;
        for (QStringView type : types) {
            if (!name.sliced(type_at).startsWith(type))
                continue;
            const qsizetype sep = type_at + type.size();
            if (!space_at(name, sep))
                continue;
            const qsizetype date_len = match_date_at(name, sep + 1);
            if (date_len == 0)
                continue;
            const qsizetype date_end = sep + 1 + date_len;
            if (!tail_matches(name.sliced(date_end)))
                continue;
            return LogFileName{name.first(owner_end).toString(), type.sliced(1, type.size() - 2).toString(),
                               name.sliced(sep + 1, date_len).toString()};
        }
        if (name[owner_end] == u'\n')
            break;
    }
    return std::nullopt;
}

}  // namespace qm
