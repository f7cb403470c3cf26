#pragma once

// What the GUI benchmarks share: the main window's surroundings, and the probe of the GUI
// thread's stalls, a timer that beats every 5 ms on the GUI thread, a stall being the gap between
// two beats.

#include "app/appenvironment.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <functional>

namespace qm::bench {

// The main window's surroundings with `folder` as its standard log folder, so that loading it
// writes no settings; the program's own files go to `home`.
inline AppEnvironment bench_environment(const QTemporaryDir& home, const QString& folder)
{
    AppEnvironment env;
    env.config_file = home.filePath(QStringLiteral("quillmoor_config.json"));
    env.error_log_file = home.filePath(QStringLiteral("error.log"));
    env.default_log_path = folder;
    env.os = OsConventions::host();
    env.choose_folder = [](QWidget*, const QString&) {
        return QString();
    };
    return env;
}

inline qint64 thread_cpu_ns()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

class Heartbeat {
public:
    Heartbeat()
    {
        _clock.start();
        _timer.setTimerType(Qt::PreciseTimer);
        _timer.setInterval(5);
        QObject::connect(&_timer, &QTimer::timeout, [this] { beat(); });
        _timer.start();
    }
    void restart()
    {
        _last = _clock.nsecsElapsed();
        _last_cpu = thread_cpu_ns();
        _longest = 0;
        _longest_from = _last;
        _longest_cpu = 0;
        _recent = 0;
    }
    // The longest gap since restart() and the GUI thread's CPU time within it; the longest
    // gap since quiet_since().
    double longest_ms() const { return _longest / 1e6; }
    double longest_cpu_ms() const { return _longest_cpu / 1e6; }
    // When the longest gap since restart() began, on the clock of now().
    qint64 longest_from() const { return _longest_from; }
    qint64 now() const { return _clock.nsecsElapsed(); }
    qint64 longest_recent() const { return _recent; }
    void quiet_since() { _recent = 0; }

private:
    void beat()
    {
        const qint64 t = _clock.nsecsElapsed();
        const qint64 cpu = thread_cpu_ns();
        if (t - _last > _longest) {
            _longest = t - _last;
            _longest_from = _last;
            _longest_cpu = cpu - _last_cpu;
        }
        _recent = std::max(_recent, t - _last);
        _last = t;
        _last_cpu = cpu;
    }

    QElapsedTimer _clock;
    QTimer _timer;
    qint64 _last = 0;
    qint64 _last_cpu = 0;
    qint64 _longest = 0;
    qint64 _longest_from = 0;
    qint64 _longest_cpu = 0;
    qint64 _recent = 0;
};

// Runs the event loop until `done` holds, checking every 10 ms.
inline void run_until(const std::function<bool()>& done, int timeout_ms = 600000)
{
    QEventLoop loop;
    QTimer poll;
    QElapsedTimer elapsed;
    elapsed.start();
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done() || elapsed.elapsed() > timeout_ms)
            loop.quit();
    });
    poll.start(10);
    loop.exec();
}

// Runs the event loop until the GUI thread has been quiet (no gap above 20 ms) for half a
// second, so that the text view's lazy layout is included; returns when the quiet began.
inline qint64 wait_until_quiet(Heartbeat& hb)
{
    qint64 quiet_from = hb.now();
    hb.quiet_since();
    run_until([&] {
        if (hb.longest_recent() > 20'000'000) {
            hb.quiet_since();
            quiet_from = hb.now();
        }
        return hb.now() - quiet_from > 500'000'000;
    });
    return quiet_from;
}

struct Figures {
    double stall_ms;
    double stall_cpu_ms;
    double shown_ms;     // until the view had the result
    double settled_ms;   // until the layout work had ended
    qint64 started = 0;  // when the action started, on the clock of Heartbeat::now()
};

// Starts `action` from the event loop, waits for `shown`, then until the GUI thread has been
// quiet (wait_until_quiet).
inline Figures measure(Heartbeat& hb, const std::function<void()>& action,
                       const std::function<bool()>& shown)
{
    bool started = false;
    qint64 t0 = 0;
    QTimer::singleShot(0, [&] {
        hb.restart();
        t0 = hb.now();
        started = true;
        action();
    });
    run_until([&] { return started; });
    run_until(shown);
    const qint64 t_shown = hb.now();
    const qint64 quiet_from = wait_until_quiet(hb);
    return {hb.longest_ms(), hb.longest_cpu_ms(), (t_shown - t0) / 1e6, (quiet_from - t0) / 1e6,
            t0};
}

}  // namespace qm::bench
