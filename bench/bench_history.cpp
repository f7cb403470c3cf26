// Times the play history over the listing of loglisting.h: the model built from the folder
// listing (names and sizes only; the listed files do not exist, so no log can be read) and
// the shown year drawn into an image, both on the GUI thread as the dialog does when it opens.
// Median of several runs; the target for both together is 100 ms. Beside the wall time the
// thread's own processor time is shown: on a machine shared with other work the wall time
// holds the time the thread waited for a core.
//   bench_history [RUNS]

#include "display/playhistory.h"
#include "display/playhistoryview.h"
#include "loglisting.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

double median(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

double elapsed_ms(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// The processor time of this thread so far, in milliseconds; 0 where the system has no clock
// for it.
double thread_cpu_ms()
{
#ifdef Q_OS_LINUX
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
#else
    return 0;
#endif
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 21;
    const qm::LogEntries entries = qm::bench::listing();

    // The first drawing loads the font; a dialog pays that once per run of the program.
    {
        const qm::PlayHistory warm(entries);
        qm::play_history_image(warm, {qm::bench::LAST_DAY.year(), warm.rows().size()});
    }

    std::vector<double> build_ms, draw_ms, total_ms, all_years_ms, build_cpu, draw_cpu, total_cpu;
    qsizetype days = 0;
    QSize picture;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer timer;
        const double cpu_start = thread_cpu_ms();
        timer.start();
        const qm::PlayHistory history(entries);
        const double built = elapsed_ms(timer);
        const double cpu_built = thread_cpu_ms();
        const qm::HistoryLayout layout{history.years().back(), history.rows().size()};
        const QImage image = qm::play_history_image(history, layout);
        const double total = elapsed_ms(timer);
        const double cpu_end = thread_cpu_ms();
        build_ms.push_back(built);
        draw_ms.push_back(total - built);
        total_ms.push_back(total);
        build_cpu.push_back(cpu_built - cpu_start);
        draw_cpu.push_back(cpu_end - cpu_built);
        total_cpu.push_back(cpu_end - cpu_start);
        picture = image.size();
        days = 0;
        for (const qm::HistoryRow& row : history.rows())
            days += qsizetype(row.days.size());

        QElapsedTimer every;
        every.start();
        for (const int year : history.years())
            qm::play_history_image(history, {year, history.rows().size()});
        all_years_ms.push_back(elapsed_ms(every));
    }

    std::printf("Play history of %lld chat logs (%d characters, %s to %s; %lld days played), "
                "median of %d runs (target <= 100 ms for model and picture)\n",
                qlonglong(entries.size()), qm::bench::CHARACTERS,
                qPrintable(qm::bench::FIRST_DAY.toString(Qt::ISODate)),
                qPrintable(qm::bench::LAST_DAY.toString(Qt::ISODate)), qlonglong(days), runs);
    std::printf("                                     wall ms   thread cpu ms\n");
    std::printf("  model built from the listing     %8.2f  %8.2f\n", median(build_ms),
                median(build_cpu));
    std::printf("  shown year drawn (%dx%d image) %8.2f  %8.2f\n", picture.width(),
                picture.height(), median(draw_ms), median(draw_cpu));
    std::printf("  both, as the dialog opens        %8.2f  %8.2f   (wall fastest %.2f, slowest "
                "%.2f)\n",
                median(total_ms), median(total_cpu),
                *std::min_element(total_ms.begin(), total_ms.end()),
                *std::max_element(total_ms.begin(), total_ms.end()));
    std::printf("  every year drawn, one after another %5.2f\n", median(all_years_ms));
    std::FILE* load = std::fopen("/proc/loadavg", "r");
    char line[64] = {};
    if (load && std::fgets(line, sizeof line, load))
        std::printf("  load average at the end: %s", line);
    if (load)
        std::fclose(load);
    return 0;
}
