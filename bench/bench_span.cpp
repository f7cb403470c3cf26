// Times narrowing a search's logs by a span of days: 100,000 chat logs of 30 characters over
// ten years, as the folder index lists them, built in memory (only the names count, no log is
// read). Median of several runs per span; the search asks for it on the GUI thread before every
// scan, so it has to stay far below what a user notices (10 ms).
//   bench_span [RUNS]

#include "logs/dayspan.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int CHARACTERS = 30;
constexpr int LOGS = 100'000;
const QDate FIRST_DAY{2015, 1, 1};
const QDate LAST_DAY{2024, 12, 31};

// In index order: character by character, each one's logs by day. A character plays on most
// days, left out on a fixed pattern, until the count is reached.
qm::LogEntries listing()
{
    const qint64 days = FIRST_DAY.daysTo(LAST_DAY) + 1;
    const qint64 per_character = LOGS / CHARACTERS;
    qm::LogEntries out;
    out.reserve(LOGS);
    for (int c = 0; c < CHARACTERS; ++c) {
        const QString name = u"Charakter %1"_s.arg(c, 2, 10, QChar(u'0'));
        const qint64 wanted = c < LOGS % CHARACTERS ? per_character + 1 : per_character;
        for (qint64 k = 0; k < wanted; ++k) {
            // Spread `wanted` logs evenly over the days.
            const QString date = FIRST_DAY.addDays(k * days / wanted).toString(Qt::ISODate);
            out.append({u"C:\\Users\\Spieler\\Documents\\Neverwinter Nights 2\\logs\\"_s + name +
                            u"\\"_s + name + u" (Chatlog) "_s + date + u".log"_s,
                        name, date,
                        u"C:\\Users\\Spieler\\Documents\\Neverwinter Nights 2\\logs"_s});
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 21;
    const qm::LogEntries entries = listing();
    const QDate today = LAST_DAY;
    const struct {
        const char* name;
        qm::DaySpan span;
    } cases[] = {
        {"last 7 days", qm::DaySpan::last_days(7, today)},
        {"last 30 days", qm::DaySpan::last_days(30, today)},
        {"this year", qm::DaySpan::year_of(today)},
        {"March 2020", {QDate(2020, 3, 1), QDate(2020, 3, 31)}},
        {"from 2016 on (most logs)", {QDate(2016, 1, 1), {}}},
    };
    std::printf("Narrowing %lld chat logs (%d characters, %s to %s) by a span of days, median "
                "of %d runs (target <= 10 ms)\n",
                qlonglong(entries.size()), CHARACTERS, qPrintable(FIRST_DAY.toString(Qt::ISODate)),
                qPrintable(LAST_DAY.toString(Qt::ISODate)), runs);
    for (const auto& c : cases) {
        std::vector<double> ms;
        qsizetype kept = 0;
        for (int r = 0; r < runs; ++r) {
            QElapsedTimer timer;
            timer.start();
            const qm::LogEntries pool = qm::narrowed(entries, c.span);
            ms.push_back(double(timer.nsecsElapsed()) / 1e6);
            kept = pool.size();
        }
        std::sort(ms.begin(), ms.end());
        std::printf("  %-26s %8lld logs kept  %7.2f ms (fastest %.2f, slowest %.2f)\n", c.name,
                    qlonglong(kept), ms[ms.size() / 2], ms.front(), ms.back());
    }
    return 0;
}
