// The live window over a chat log that another thread writes as the game would: its combat log
// beside it, a steady 20 lines a second (a translation with every second line), then a burst of
// 100,000 lines at once, ten seconds at 20 lines a second again, then a new day's log. Reported:
// the time from a line's write to the view taking it (median, 99th percentile, longest) in each
// phase, the GUI thread's longest stall in each phase, the process's CPU while the follower idles
// (nothing written), the resident memory after the burst and what the followed log and its rows
// hold per line.
//   bench_live [--steady-s N] [--burst N] [--idle-s N]
// The defaults are 60 s steady, 100,000 lines, 60 s idle; shorter runs are for quick trials.

#include "display/livewindow.h"
#include "display/resultsdocument.h"
#include "guibench.h"
#include "procstatus.h"
#include "support/windowparts.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;
using namespace qm;
using namespace qm::bench;
using namespace qm::test;
using Clock = std::chrono::steady_clock;

namespace {

double process_cpu_s()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + ts.tv_nsec / 1e9;
}

// Sixty lines a minute among fifty speakers, as a busy evening on a server might have them:
// a minute and a speaker name about one line, and the translation written with every second
// line belongs under that line alone.
QByteArray time_of(qsizetype i)
{
    const qsizetype minute = i / 60;
    return QByteArray::number(minute / 60 % 24).rightJustified(2, '0') + ':' +
           QByteArray::number(minute % 60).rightJustified(2, '0');
}

QByteArray speaker_of(qsizetype i)
{
    return "Held " + QByteArray::number(i * 7 % 50);
}

QByteArray chat_line(qsizetype i)
{
    return "[" + time_of(i) + "] [spieler" + QByteArray::number(i * 7 % 50) + "] " + speaker_of(i) +
           ": [" + (i % 5 == 4 ? "Dialog" : "Talk") + "] Zeile " + QByteArray::number(i) +
           " <color=#ffcc00>mit etwas Text</color>\r\n";
}

QByteArray translation_line(qsizetype i)
{
    return "[" + time_of(i) + "] <color=#bfbfbf>" + speaker_of(i) + " Translated: Elvish Worte " +
           QByteArray::number(i) + "</color>\r\n";
}

bool append(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Append) && f.write(bytes) == bytes.size();
}

struct Phase {
    const char* name;
    std::vector<double> latencies_ms;
    double stall_ms = 0;
};

void report(const Phase& p)
{
    std::vector<double> l = p.latencies_ms;
    std::sort(l.begin(), l.end());
    const auto at = [&](double q) {
        return l.empty() ? -1.0 : l[std::min(l.size() - 1, size_t(q * double(l.size())))];
    };
    std::printf("%-22s %8zu lines  latency median %6.0f ms  p99 %6.0f ms  max %6.0f ms  "
                "longest GUI stall %5.1f ms\n",
                p.name, l.size(), at(0.5), at(0.99), l.empty() ? -1.0 : l.back(), p.stall_ms);
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    int steady_s = 60;
    qsizetype burst = 100000;
    int idle_s = 60;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == u"--steady-s")
            steady_s = args[i + 1].toInt();
        else if (args[i] == u"--burst")
            burst = args[i + 1].toLongLong();
        else if (args[i] == u"--idle-s")
            idle_s = args[i + 1].toInt();
    }

    QTemporaryDir dir;
    const QString folder = dir.filePath(u"Held"_s);
    QDir().mkpath(folder);
    const QString chat = folder + u"/Held (Chatlog) 2024-03-15.log"_s;
    const QString combat = folder + u"/Held (Combatlog) 2024-03-15.log"_s;
    const QString next_chat = folder + u"/Held (Chatlog) 2024-03-16.log"_s;
    append(chat, {});
    append(combat, {});

    const qsizetype steady = qsizetype(steady_s) * 20;
    const qsizetype next_lines = 40;
    // Write times by line, per log; a line's slot is set before the line is written.
    const qsizetype after = 200;  // at 20 lines/s after the burst, in the same log
    std::vector<std::atomic<qint64>> written(static_cast<size_t>(steady + burst + after));
    std::vector<std::atomic<qint64>> written_next(static_cast<size_t>(next_lines));
    std::atomic<int> phase{0};  // 0 steady, 1 burst, 2 steady again, 3 new day, 4 done
    const auto now_ns = [] {
        return qint64(
            std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
                .count());
    };

    LiveWindow w({folder}, OsConventions::host(), nullptr);
    w.resize(900, 680);
    w.show();
    auto beat_owner = std::make_unique<Heartbeat>();
    Heartbeat& beat = *beat_owner;

    Phase phases[4] = {{"steady 20 lines/s", {}, 0},
                       {"burst", {}, 0},
                       {"20 lines/s after it", {}, 0},
                       {"new day's log", {}, 0}};
    qsizetype seen = 0;
    qsizetype seen_next = 0;
    int measured_phase = 0;
    beat.restart();
    QObject::connect(&w, &LiveWindow::shown, [&](qsizetype lines) {
        const qint64 t = now_ns();
        const bool on_next = w.live_log_for_tests().path() == next_chat;
        if (!on_next) {
            for (; seen < lines && seen < qsizetype(written.size()); ++seen) {
                const int p = seen < steady ? 0 : seen < steady + burst ? 1 : 2;
                phases[p].latencies_ms.push_back((t - written[size_t(seen)].load()) / 1e6);
            }
        } else {
            for (; seen_next < lines && seen_next < next_lines; ++seen_next)
                phases[3].latencies_ms.push_back((t - written_next[size_t(seen_next)].load()) /
                                                 1e6);
        }
    });
    // Stalls by phase: the heartbeat is read as the writer moves on.
    const auto memory_now = [&] {
        const ParsedLog& lines = w.live_log_for_tests().lines();
        const LineRows* rows = named<LineView>(&w, u"live_view"_s)->rows();
        char text[512];
        std::snprintf(text, sizeof text,
                      "resident after the burst: %.1f MiB (peak %.1f MiB)\n"
                      "the followed log: %lld lines, %.1f MiB held (%.0f bytes a line; its "
                      "lines average %lld bytes in the file); %lld rows at %zu bytes each\n",
                      status_mib("VmRSS"), status_mib("VmHWM"), qlonglong(lines.size()),
                      lines.memory_bytes() / 1048576.0,
                      lines.isEmpty() ? 0.0 : double(lines.memory_bytes()) / double(lines.size()),
                      qlonglong(chat_line(50000).size()), qlonglong(rows ? rows->size() : 0),
                      sizeof(LogRows::Ref));
        return std::string(text);
    };
    std::string after_burst;
    QTimer phase_watch;
    QObject::connect(&phase_watch, &QTimer::timeout, [&] {
        const int p = std::min(phase.load(), 3);
        if (p == 2 && measured_phase == 1)
            after_burst = memory_now();
        if (p != measured_phase) {
            phases[measured_phase].stall_ms = beat.longest_ms();
            beat.restart();
            measured_phase = p;
        }
        if (phase.load() == 4 && seen_next >= next_lines && seen >= qsizetype(written.size())) {
            phases[3].stall_ms = beat.longest_ms();
            app.quit();
        }
    });
    phase_watch.start(20);

    std::thread writer([&] {
        // Lines `first` up to `end` at 20 a second from `due` on, a translation under every
        // second one.
        const auto at_reading_pace = [&](qsizetype first, qsizetype end, Clock::time_point due) {
            for (qsizetype i = first; i < end; ++i) {
                std::this_thread::sleep_until(due);
                due += std::chrono::milliseconds(50);
                written[size_t(i)] = now_ns();
                append(chat, chat_line(i));
                if (i % 2 == 1)
                    append(combat, translation_line(i));
            }
        };
        at_reading_pace(0, steady, Clock::now() + std::chrono::milliseconds(500));
        std::this_thread::sleep_for(std::chrono::seconds(1));
        phase = 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // The burst in writes of 2,000 lines, as fast as the system takes them.
        for (qsizetype i = steady; i < steady + burst;) {
            QByteArray chunk;
            QByteArray translations;
            const qsizetype end = std::min(i + 2000, steady + burst);
            const qint64 t = now_ns();
            for (qsizetype j = i; j < end; ++j) {
                chunk += chat_line(j);
                if (j % 2 == 1)
                    translations += translation_line(j);
                written[size_t(j)] = t;
            }
            append(chat, chunk);
            append(combat, translations);
            i = end;
        }
        std::this_thread::sleep_for(std::chrono::seconds(3));
        phase = 2;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        at_reading_pace(steady + burst, steady + burst + after, Clock::now());
        std::this_thread::sleep_for(std::chrono::seconds(1));
        phase = 3;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        auto due = Clock::now();
        for (qsizetype i = 0; i < next_lines; ++i) {
            std::this_thread::sleep_until(due);
            due += std::chrono::milliseconds(50);
            written_next[size_t(i)] = now_ns();
            append(next_chat, chat_line(i));
            if (i == 0) {
                // The new day's log is the newest by its time, as the game's would be.
                QFile f(next_chat);
                if (f.open(QIODevice::ReadWrite))
                    f.setFileTime(QDateTime::currentDateTime().addSecs(5),
                                  QFileDevice::FileModificationTime);
            }
        }
        phase = 4;
    });

    QTimer::singleShot((steady_s + 120) * 1000, &app, [&] {
        std::fprintf(stderr, "bench_live: lines still missing after the writer ended\n");
        app.quit();
    });
    app.exec();
    writer.join();

    std::printf("bench_live: %d s steady at 20 lines/s, a burst of %lld lines, 10 s at 20 lines/s "
                "again, a new day's log "
                "of %lld lines at 20 lines/s; the follower looks every 250 ms\n",
                steady_s, qlonglong(burst), qlonglong(next_lines));
    for (const Phase& p : phases)
        report(p);

    std::fputs(after_burst.c_str(), stdout);

    // Idle: nothing is written; the follower goes on looking. The benchmark's own timers stop.
    phase_watch.stop();
    beat_owner.reset();
    QEventLoop settle;
    QTimer::singleShot(2000, &settle, &QEventLoop::quit);
    settle.exec();
    const double cpu0 = process_cpu_s();
    const auto t0 = Clock::now();
    QEventLoop idle;
    QTimer::singleShot(idle_s * 1000, &idle, &QEventLoop::quit);
    idle.exec();
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    const double cpu = process_cpu_s() - cpu0;
    std::printf("idle follower: %.3f s CPU over %.1f s = %.3f %% of one core (the whole "
                "process, window shown, the benchmark's timers stopped)\n",
                cpu, wall, 100 * cpu / wall);
    return 0;
}
