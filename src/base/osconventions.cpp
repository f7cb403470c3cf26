/*
 * Applies path and file-name rules chosen by the `windows` flag, not by the build platform. Paths
 * are handled purely as text, without a look at the disk. Pairwise comparison and list sorting
 * share one order, so their results agree.
 */
#include "base/osconventions.h"

#include "base/charclass.h"

#include <QDir>

#include <algorithm>

namespace qm {

QString OsConventions::native_path(const QString& path) const
{
    if (path.isEmpty())
        return path;
    QString p = path;
    // On other hosts QDir::cleanPath takes a backslash for an ordinary character, so `a\b\..`
    // would stay uncleaned without this.
    if (windows)
        p.replace(u'\\', u'/');
    p = QDir::cleanPath(p);
    if (windows)
        p.replace(u'/', u'\\');
    return p;
}

QString OsConventions::join(QStringView dir, QStringView name) const
{
    if (dir.isEmpty())
        return name.toString();
    const QChar last = dir.back();
    if (last == separator() || (windows && last == u'/'))
        return dir.toString() + name;
    return dir.toString() + separator() + name;
}

QStringView OsConventions::file_name(QStringView path) const noexcept
{
    // Without a separator this is -1, so the slice below starts at 0 and returns the whole path.
    qsizetype cut = path.lastIndexOf(u'/');
    if (windows)
        cut = std::max(cut, path.lastIndexOf(u'\\'));
    return path.sliced(cut + 1);
}

bool OsConventions::name_less(QStringView a, QStringView b) const
{
    if (!windows)
        return code_point_less(a, b);
    return code_point_less(a.toString().toLower(), b.toString().toLower());
}

void OsConventions::sort_names(QStringList& names) const
{
    if (!windows) {
        std::stable_sort(names.begin(), names.end(),
                         [](const QString& a, const QString& b) { return code_point_less(a, b); });
        return;
    }
    // Lower-cases each name once, not at every comparison; names differing only in case keep their
    // given order.
    QList<std::pair<QString, QString>> keyed;
    keyed.reserve(names.size());
    for (const QString& n : names)
        keyed.append({n.toLower(), n});
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        return code_point_less(a.first, b.first);
    });
    for (qsizetype i = 0; i < keyed.size(); ++i)
        names[i] = keyed[i].second;
}

bool OsConventions::wildcard_match(QStringView name, QStringView pattern) const
{
    const Qt::CaseSensitivity cs = windows ? Qt::CaseInsensitive : Qt::CaseSensitive;
    const QList<QStringView> parts = pattern.split(u'*');
    if (parts.size() == 1)
        return name.compare(pattern, cs) == 0;
    if (!name.startsWith(parts.front(), cs))
        return false;
    qsizetype pos = parts.front().size();
    const QStringView last = parts.back();
    // The first and last pieces must not overlap: for `ab*ba` and `aba`, pos is 2 but tail_start
    // 1, so the match fails.
    const qsizetype tail_start = name.size() - last.size();
    if (tail_start < pos || !name.endsWith(last, cs))
        return false;
    // Middle pieces greedily from the left: the leftmost match leaves most room for the rest.
    for (qsizetype k = 1; k + 1 < parts.size(); ++k) {
        // Stopping at tail_start keeps the last piece's characters unused; an empty piece from
        // `**` matches at pos and takes nothing.
        const qsizetype found = name.first(tail_start).indexOf(parts[k], pos, cs);
        if (found < 0)
            return false;
        pos = found + parts[k].size();
    }
    return true;
}

}  // namespace qm
