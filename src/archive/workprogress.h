#pragma once

#include <QtGlobal>

#include <atomic>
#include <functional>

namespace qm {

// What a long job on a worker shares with the GUI thread that shows it: how far it has come,
// and whether it should stop. The job counts `done` up to `total` (0 while the total is not
// known yet); the GUI thread reads both whenever it redraws and sets `cancelled` when the job's
// result is no longer wanted. A cancelled job stops at its next step with a partial result that
// nobody should use.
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

}  // namespace qm
