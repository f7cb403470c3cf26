#pragma once

// Work off the GUI thread: the one way to run a long job and hear back from it. A window, a
// dialog or a view owns a WorkRunner; the job runs on a pool or on a thread of its own, tells
// how far it has come through its WorkProgress, and its result comes back on the owner's
// thread only while it is the owner's latest request. The thread pools and the one
// data-parallel loop live here too, so that no subsystem keeps threads of its own.

#include <QList>
#include <QObject>
#include <QtGlobal>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

class QThreadPool;
class QTimer;

namespace qm {

// What a long job shares with the thread that shows it: how far it has come, and whether it
// should stop. The job counts `done` up to `total` (0 while the total is not known yet); the
// owner's thread reads both and sets `cancelled` when the job's result is no longer wanted or
// should come early. A cancelled job stops at its next step with a partial result.
struct WorkProgress {
    std::atomic<qsizetype> done{0};
    std::atomic<qsizetype> total{0};
    std::atomic_bool cancelled{false};
    // Called on the job's thread after each step with the new count, when set before the job
    // starts: for a caller that must act at a given point, such as a cancel after the first.
    std::function<void(qsizetype done)> on_step;

    bool stopped() const noexcept { return cancelled.load(std::memory_order_relaxed); }
    void step()
    {
        const qsizetype now = done.fetch_add(1, std::memory_order_relaxed) + 1;
        if (on_step)
            on_step(now);
    }
};

// The threads on which the scan reads logs: one fewer than the cores, since the thread that
// started the scan reads too.
QThreadPool& scan_pool();
// Makes scan_pool()'s threads now, without waiting for them.
void start_scan_threads();
// The threads on which views build their documents and dialogs read logs and archives.
QThreadPool& view_pool();
// Waits for all work started on view_pool(). The main window calls it when it goes, so that
// nothing still parses markup while the application object is taken down.
void wait_for_view_jobs();

// Runs body(i) for i in [0, n) on the calling thread and scan_pool()'s threads, and returns
// when all are done. Items are handed out one at a time, so a few large ones do not leave a
// core idle; once `progress` is cancelled no further item begins.
void parallel_for(qsizetype n, const WorkProgress* progress,
                  const std::function<void(qsizetype)>& body);

// Runs its owner's jobs off the owner's thread. A job is a callable taking WorkProgress& and
// returning its result by value; it must capture what it reads by value and touch nothing of
// the owner. The latest request wins: starting a job cancels the one before, whose result is
// then dropped, and a result reaches `take` on the owner's thread only while no newer start
// and no cancel() came after its job.
//
// Place::Pool jobs run on view_pool(); one still running when the runner goes ends there on its
// own, its result unseen. Place::OwnThread jobs each get a thread of the runner's own, for work
// that occupies a pool itself (the scan, the export) or must not wait behind the views; the
// runner's destructor cancels them and waits, so no such thread outlives its owner.
class WorkRunner final : public QObject {
    Q_OBJECT

public:
    enum class Place { Pool, OwnThread };

    // `progress_ms`: how often progressed() reports while a job runs.
    WorkRunner(QObject* owner, Place place, int progress_ms = 200);
    ~WorkRunner() override;

    template <typename Job, typename Take>
    void start(Job job, Take take)
    {
        using Result = std::invoke_result_t<Job&, WorkProgress&>;
        auto slot = std::make_shared<std::optional<Result>>();
        _launch([job = std::move(job), slot](WorkProgress& p) mutable { slot->emplace(job(p)); },
                [take = std::move(take), slot]() mutable { take(std::move(**slot)); });
    }

    // Drops the latest request: its job is asked to stop and its result is not taken.
    void cancel();
    // Asks the latest request's job to stop at its next step; what it returns is still taken.
    void stop_early();
    // A request is on its way: started, and neither taken nor cancelled yet.
    bool running() const noexcept { return bool(_latest); }

Q_SIGNALS:
    // On the owner's thread just before a job starts: a receiver connected directly may still
    // set the progress's `on_step`.
    void starting(qm::WorkProgress* progress);
    // How far the latest job has come, every `progress_ms` while it runs and once more just
    // before its result is taken (the timer runs only while this signal is connected).
    void progressed(qsizetype done, qsizetype total);

private:
    struct Request;
    void _launch(std::function<void(WorkProgress&)> run, std::function<void()> take);
    void _report();

    Place _place;
    QTimer* _timer;
    std::shared_ptr<Request> _latest;
    // Created with the first own-thread job; its destruction waits for them.
    std::unique_ptr<QThreadPool> _own_threads;
};

}  // namespace qm
