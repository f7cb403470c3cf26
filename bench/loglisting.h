#pragma once

// A folder listing of 100,000 chat logs of 30 characters over ten years, as the folder index
// lists them, built in memory: only the names and sizes count, and no file exists, so nothing
// measured with it can read a log.

#include "logs/logentry.h"

#include <QDate>
#include <QString>

namespace qm::bench {

inline constexpr int CHARACTERS = 30;
inline constexpr int LOGS = 100'000;
inline const QDate FIRST_DAY{2015, 1, 1};
inline const QDate LAST_DAY{2024, 12, 31};

// In index order: character by character, each one's logs by day. A character plays on most
// days, left out on a fixed pattern, until the count is reached; the sizes run from a few
// hundred bytes to a few hundred kilobytes.
inline LogEntries listing()
{
    using namespace Qt::StringLiterals;
    const qint64 days = FIRST_DAY.daysTo(LAST_DAY) + 1;
    const qint64 per_character = LOGS / CHARACTERS;
    const QString base = u"C:\\Users\\Spieler\\Documents\\Neverwinter Nights 2\\logs"_s;
    LogEntries out;
    out.reserve(LOGS);
    for (int c = 0; c < CHARACTERS; ++c) {
        const QString name = u"Charakter %1"_s.arg(c, 2, 10, QChar(u'0'));
        const qint64 wanted = c < LOGS % CHARACTERS ? per_character + 1 : per_character;
        for (qint64 k = 0; k < wanted; ++k) {
            // Spread `wanted` logs evenly over the days.
            const QString date = FIRST_DAY.addDays(k * days / wanted).toString(Qt::ISODate);
            const qint64 size = 300 + (k * 7919 + c * 104729) % 400'000;
            out.append({base + u'\\' + name + u'\\' + name + u" (Chatlog) "_s + date + u".log"_s,
                        name, date, base, size});
        }
    }
    return out;
}

}  // namespace qm::bench
