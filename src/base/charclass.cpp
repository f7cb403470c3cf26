#include "base/charclass.h"

namespace qm {

// Every member of the white-space set lies in the Basic Multilingual Plane and outside the
// surrogate range, so trimming may look at single UTF-16 units.
QStringView trimmed_view(QStringView s) noexcept
{
    qsizetype b = 0;
    while (b < s.size() && is_space(s[b].unicode()))
        ++b;
    return right_trimmed_view(s.mid(b));
}

QStringView right_trimmed_view(QStringView s) noexcept
{
    qsizetype e = s.size();
    while (e > 0 && is_space(s[e - 1].unicode()))
        --e;
    return s.first(e);
}

int compare_code_points(QStringView a, QStringView b) noexcept
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const CodePoint x = code_point_at(a, i);
        const CodePoint y = code_point_at(b, j);
        if (x.value != y.value)
            return x.value < y.value ? -1 : 1;
        i += x.units;
        j += y.units;
    }
    if (i < a.size())
        return 1;
    return j < b.size() ? -1 : 0;
}

}  // namespace qm
