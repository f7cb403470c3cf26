#pragma once

// Counting a term's places in texts the plain way, for checking what a view finds: one
// character at a time, each search going on after the end of the place before.

#include <QString>
#include <QStringList>

namespace qm::test {

// The fold of the letters the tests use, written out: upper and lower case, the long s as s,
// the capital sharp s as the small one. One character never stands for two.
inline QChar folded(QChar c)
{
    switch (c.unicode()) {
    case u'ſ':
        return u's';
    case u'ẞ':
        return u'ß';
    case u'Ä':
        return u'ä';
    case u'Ö':
        return u'ö';
    case u'Ü':
        return u'ü';
    default:
        return c.unicode() < 0x80 ? c.toLower() : c;
    }
}

inline qsizetype plain_count(const QStringList& texts, const QString& term)
{
    qsizetype count = 0;
    for (const QString& text : texts) {
        for (qsizetype i = 0; i + term.size() <= text.size();) {
            qsizetype k = 0;
            while (k < term.size() && folded(text[i + k]) == folded(term[k]))
                ++k;
            if (k == term.size()) {
                ++count;
                i += term.size();
            } else {
                ++i;
            }
        }
    }
    return count;
}

}  // namespace qm::test
