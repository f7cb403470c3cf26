#pragma once

#include <QtGlobal>

#include <functional>
#include <utility>

namespace qm {

// Hands memory that the program freed back to the system where the C library keeps it (glibc
// holds on to freed blocks of its heaps, above all of the worker threads' heaps). Called after
// the big consumers end: a reset of the results, an export. Elsewhere nothing happens.
void give_back_free_memory() noexcept;
// The same on the memory thread (below), for callers on the GUI thread: after a large result the
// C library hands its pages back one range at a time, each a round of TLB flushes on every
// core, which takes tens of milliseconds. Requests that come while one waits to start are one.
void give_back_free_memory_in_background();

// Runs `job` on the one thread that takes memory apart and gives it back, after the jobs
// handed to it before. Work still queued is done before the application object goes.
void run_on_memory_thread(std::function<void()> job);

// Lets `value` go on the memory thread: when it holds the last reference to a large result,
// taking that apart is tens of thousands of free() calls the GUI thread need not wait for. A
// give-back requested afterwards comes after it.
template <typename T>
void release_in_background(T value)
{
    run_on_memory_thread([held = std::move(value)]() mutable { held = T(); });
}

// Asks for large pages behind a big buffer that is about to be filled: where the system backs
// memory lazily, this halves the cost of touching it. A hint only; it may do nothing.
void advise_large_pages(void* data, qsizetype size) noexcept;

}  // namespace qm
