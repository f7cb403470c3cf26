#pragma once

// The character classes shared by every log pattern and trimming rule. They work on code
// points, never on UTF-16 units, so a character outside the Basic Multilingual Plane is one
// character everywhere.

#include <QChar>
#include <QString>
#include <QStringView>

namespace qm {

// The white-space set of the log formats. Every pattern's "\s" and every trimming rule uses it.
constexpr bool is_space(char32_t c) noexcept
{
    if (c <= 0x20)
        return (c >= 0x09 && c <= 0x0D) || c >= 0x1C;
    if (c < 0x85)
        return false;
    switch (c) {
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

// A decimal digit of any script (Unicode category Nd), not only 0 to 9.
inline bool is_digit(char32_t c) noexcept
{
    if (c < 0x80)
        return c >= '0' && c <= '9';
    return QChar::category(c) == QChar::Number_DecimalDigit;
}

// The pattern dot: every character except LF.
constexpr bool is_any(char32_t c) noexcept
{
    return c != U'\n';
}

// Walks a UTF-16 string by code points; a lone surrogate counts as one character.
struct CodePoint {
    char32_t value;
    qsizetype units;  // 1 or 2
};

inline CodePoint code_point_at(QStringView s, qsizetype i) noexcept
{
    const char16_t u = s[i].unicode();
    if (QChar::isHighSurrogate(u) && i + 1 < s.size() && QChar::isLowSurrogate(s[i + 1].unicode()))
        return {QChar::surrogateToUcs4(u, s[i + 1].unicode()), 2};
    return {u, 1};
}

inline CodePoint code_point_before(QStringView s, qsizetype end) noexcept
{
    const char16_t u = s[end - 1].unicode();
    if (QChar::isLowSurrogate(u) && end >= 2 && QChar::isHighSurrogate(s[end - 2].unicode()))
        return {QChar::surrogateToUcs4(s[end - 2].unicode(), u), 2};
    return {u, 1};
}

// Removes white space of the shared set from both ends, or from the end only.
QStringView trimmed_view(QStringView s) noexcept;
QStringView right_trimmed_view(QStringView s) noexcept;
inline QString trimmed(QStringView s)
{
    return trimmed_view(s).toString();
}

// Plain code-point order. QString's own comparison orders by UTF-16 units, which puts
// characters above U+FFFF before U+E000..U+FFFF.
int compare_code_points(QStringView a, QStringView b) noexcept;
inline bool code_point_less(QStringView a, QStringView b) noexcept
{
    return compare_code_points(a, b) < 0;
}

}  // namespace qm
