#include "base/work.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QMetaMethod>
#include <QMutex>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QWaitCondition>
#include <QtConcurrent>

#ifdef Q_OS_LINUX
#include <sched.h>
#endif

#include <algorithm>
#include <atomic>
#include <memory>

namespace qm {

QThreadPool& scan_pool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        // At least one thread, also on a single core: 8 cores give 7 threads, 1 core gives max(1,
        // 0) = 1.
        p->setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
        p->setExpiryTimeout(-1);
        return p;
    }();
    return *pool;
}

QThreadPool& view_pool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
        // Should a window not have waited, work still running must end before the process.
        qAddPostRoutine(wait_for_view_jobs);
        return p;
    }();
    return *pool;
}

namespace {

// The tasks that make the scan threads, and who waits for them.
struct ThreadsBegun {
    QMutex mutex;
    QWaitCondition all;
    int begun = 0;
    int count = 0;

    // With the mutex held.
    void wait_for_all(int ms)
    {
        const QDeadlineTimer soon(ms);
        while (begun < count && all.wait(&mutex, soon)) {
        }
    }
};

}  // namespace

void start_scan_threads()
{
    QThreadPool& pool = scan_pool();
    // Made before the first search, which then does not wait for them; where each runs is
    // settled as a parallel_for begins.
    //
    // Each task holds its thread until all have begun (or a moment has passed), so that the
    // pool makes every thread rather than hand the next task to a thread that just finished.
    // The caller waits for that too: under Windows a program that ends while its threads are
    // still being made may never end.
    auto gate = std::make_shared<ThreadsBegun>();
    gate->count = pool.maxThreadCount();
    for (int k = 0; k < gate->count; ++k)
        pool.start([gate] {
            QMutexLocker lock(&gate->mutex);
            if (++gate->begun == gate->count)
                gate->all.wakeAll();
            else
                gate->wait_for_all(100);
        });
    QMutexLocker lock(&gate->mutex);
    gate->wait_for_all(2000);
}

void wait_for_view_jobs()
{
    view_pool().waitForDone();
}

namespace {

// Moves the calling thread onto the k-th of the cores it may run on, and leaves it free to run
// on any of them again. A thread woken by a busy one is often put on the waker's core, and
// Linux may take tens of milliseconds to move it to an idle one: a short scan would run on
// one core. Elsewhere the system spreads the threads itself.
void move_to_own_core([[maybe_unused]] int k)
{
#ifdef Q_OS_LINUX
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return;
    const int count = CPU_COUNT(&allowed);
    if (count < 2)
        return;
    int wanted = k % count;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed) || wanted-- > 0)
            continue;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        if (sched_setaffinity(0, sizeof one, &one) != 0)
            return;
        // Should none of the cores allowed before be allowed now (the system narrowed them
        // meanwhile), any it allows will do: the thread must not stay bound to one.
        if (sched_setaffinity(0, sizeof allowed, &allowed) != 0) {
            cpu_set_t all;
            CPU_ZERO(&all);
            for (int c = 0; c < CPU_SETSIZE; ++c)
                CPU_SET(c, &all);
            sched_setaffinity(0, sizeof all, &all);
        }
        return;
    }
#endif
}

}  // namespace

void parallel_for(qsizetype n, const WorkProgress* progress,
                  const std::function<void(qsizetype)>& body)
{
    std::atomic<qsizetype> next{0};
    std::atomic<int> threads{0};
    const auto work = [&] {
        move_to_own_core(threads.fetch_add(1, std::memory_order_relaxed));
        for (;;) {
            if (progress && progress->stopped())
                return;
            const qsizetype i = next.fetch_add(1, std::memory_order_relaxed);
            if (i >= n)
                return;
            body(i);
        }
    };
    QList<QFuture<void>> helpers;
    const qsizetype helper_count = std::min<qsizetype>(scan_pool().maxThreadCount(), n - 1);
    for (qsizetype k = 0; k < helper_count; ++k)
        helpers.append(QtConcurrent::run(&scan_pool(), work));
    work();
    for (QFuture<void>& f : helpers)
        f.waitForFinished();
}

// ---- WorkRunner
// ----------------------------------------------------------------------------------

struct WorkRunner::Request {
    std::shared_ptr<WorkProgress> progress = std::make_shared<WorkProgress>();
    std::function<void()> take;
};

WorkRunner::WorkRunner(QObject* owner, Place place, int progress_ms)
    : QObject(owner)
    , _place(place)
    , _timer(new QTimer(this))
{
    _timer->setInterval(progress_ms);
    connect(_timer, &QTimer::timeout, this, &WorkRunner::_report);
    view_pool();
}

WorkRunner::~WorkRunner()
{
    cancel();
    // Older own-thread jobs were cancelled when they were overtaken; each stops at its next
    // step, so this wait is short.
    if (_own_threads)
        _own_threads->waitForDone();
}

void WorkRunner::cancel()
{
    if (!_latest)
        return;
    // The job shares ownership of the progress and can still read the flag once the request is let
    // go.
    _latest->progress->cancelled = true;
    _latest.reset();
    _timer->stop();
}

void WorkRunner::stop_early()
{
    // `_latest` stays set, so the finished handler still finds its request current and delivers.
    if (_latest)
        _latest->progress->cancelled = true;
}

void WorkRunner::_report()
{
    if (!_latest) {
        _timer->stop();
        return;
    }
    const WorkProgress& p = *_latest->progress;
    Q_EMIT progressed(p.done.load(std::memory_order_relaxed),
                      p.total.load(std::memory_order_relaxed));
}

void WorkRunner::_launch(std::function<void(WorkProgress&)> run, std::function<void()> take)
{
    cancel();
    auto request = std::make_shared<Request>();
    request->take = std::move(take);
    _latest = request;
    Q_EMIT starting(request->progress.get());

    QThreadPool* pool = &view_pool();
    if (_place == Place::OwnThread) {
        if (!_own_threads) {
            _own_threads = std::make_unique<QThreadPool>();
            // Overtaken jobs may still be finishing their step; the newest never waits for them.
            _own_threads->setMaxThreadCount(1024);
        }
        pool = _own_threads.get();
    }
    auto* watcher = new QFutureWatcher<void>(this);
    // Connected before the future is set, so that a job that ends at once is noticed too.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, request] {
        watcher->deleteLater();
        if (request != _latest)
            return;
        _report();
        // Cleared before the delivery, so that running() is already false inside `take` and a job
        // started there stays the latest.
        _latest.reset();
        _timer->stop();
        // `take` may start the next job or let the owner go: nothing of this runner after it.
        const std::function<void()> deliver = std::move(request->take);
        deliver();
    });
    watcher->setFuture(QtConcurrent::run(
        pool, [progress = request->progress, run = std::move(run)] { run(*progress); }));
    // Nobody listening, no wake-ups of the owner's thread.
    if (isSignalConnected(QMetaMethod::fromSignal(&WorkRunner::progressed)))
        _timer->start();
}

}  // namespace qm
