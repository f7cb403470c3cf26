/*
 * Returns freed heap pages to the system and runs jobs on a pool of one thread, which takes them
 * one at a time.
 */
#include "base/allocator.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(Q_OS_LINUX)
#include <sys/mman.h>
#endif

#include <QCoreApplication>
#include <QThreadPool>

#include <atomic>
#include <cstdint>

namespace qm {

void give_back_free_memory() noexcept
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

namespace {

QThreadPool& memory_pool()
{
    // The pool is never deleted; the routine registered with the application waits for the queued
    // jobs instead.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(1);
        qAddPostRoutine([] { memory_pool().waitForDone(); });
        return p;
    }();
    return *pool;
}

}  // namespace

void run_on_memory_thread(std::function<void()> job)
{
    memory_pool().start(std::move(job));
}

void give_back_free_memory_in_background()
{
#if defined(__GLIBC__)
    static std::atomic<bool> waiting{false};
    // Only the caller that finds the flag clear queues a job.
    if (waiting.exchange(true))
        return;
    run_on_memory_thread([] {
        // Memory freed from here on may miss this round: a later request makes another.
        waiting = false;
        give_back_free_memory();
    });
#endif
}

void advise_large_pages(void* data, qsizetype size) noexcept
{
#if defined(Q_OS_LINUX) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t HUGE_PAGE = 2 * 1024 * 1024;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    // The start is rounded up and the end down, so only whole 2 MiB pages inside the buffer are
    // advised: 1 to 5 MiB gives 2 to 4, 1 to 3 gives none.
    const std::uintptr_t first = (begin + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    const std::uintptr_t last = (begin + std::uintptr_t(size)) & ~(HUGE_PAGE - 1);
    if (size > 0 && last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    Q_UNUSED(data);
    Q_UNUSED(size);
#endif
}

}  // namespace qm
