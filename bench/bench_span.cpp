// Times narrowing a search's logs by a span of days over the listing of loglisting.h (only the
// names count, no log is read). Median of several runs per span; the search asks for it on the GUI
// thread before every scan, so it has to stay far below what a user notices (10 ms).
//   bench_span [RUNS]

#include "loglisting.h"
#include "logs/dayspan.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

using qm::bench::CHARACTERS;
using qm::bench::FIRST_DAY;
using qm::bench::LAST_DAY;
using qm::bench::listing;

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
