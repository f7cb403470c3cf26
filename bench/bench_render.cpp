// Times render_hits_html on about 100,000 shown lines taken from a real scan of a log folder.
//   bench_render LOG_FOLDER [LINES]

#include "display/resultsrender.h"
#include "logs/logindex.h"
#include "search/scanengine.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

// Indexing and scanning happen once and untimed; the clock covers only the rendering of the groups
// picked from the result.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const qm::OsConventions os = qm::OsConventions::host();
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fputs("usage: bench_render LOG_FOLDER [LINES]\n", stderr);
        return 2;
    }
    // A count that is not a number becomes 0, which picks no group and ends in the error below.
    const qsizetype wanted = args.size() > 2 ? args[2].toLongLong() : 100000;
    const qm::LogIndex index = qm::build_log_index(args[1], os);
    const qm::ScanResult result =
        qm::scan_entries(index.entries, u"Brom"_s, qm::SearchMode::Character, os);

    qm::HitGroups groups;
    qsizetype lines = 0;
    // Groups are taken whole, so the total may pass the wanted count: with 100 wanted and groups
    // of 60, 30 and 40 lines, all three are taken and 130 are shown.
    for (const qm::HitGroup& g : result.hits) {
        if (lines >= wanted)
            break;
        groups.append(g);
        lines += g.show_indices.size();
    }
    if (lines == 0) {
        std::fputs("bench_render: the folder gave no results to render\n", stderr);
        return 1;
    }
    QList<qint64> times;
    qsizetype chars = 0;
    for (int run = 0; run < 7; ++run) {
        // Both settings go into the same list, 14 times in all, so the median at index 7 is the
        // eighth fastest of the mix.
        for (const bool hide : {true, false}) {
            QElapsedTimer t;
            t.start();
            // Overwritten on each run, so the printed size is that of the last one, with `hide`
            // false.
            chars = qm::render_hits_html(groups, hide, os).size();
            times.append(t.nsecsElapsed());
        }
    }
    std::sort(times.begin(), times.end());
    std::printf("render_hits_html: %lld shown lines in %lld files -> %lld characters; "
                "median %.1f ms, best %.1f ms\n",
                qlonglong(lines), qlonglong(groups.size()), qlonglong(chars),
                times[times.size() / 2] / 1e6, times.front() / 1e6);
    return 0;
}
