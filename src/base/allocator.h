#pragma once

#include <QtGlobal>

namespace qm {

// Hands memory that the program freed back to the system where the C library keeps it (glibc
// holds on to freed blocks of its heaps, above all of the worker threads' heaps). Called after
// the big consumers end: a reset of the results, an export. Elsewhere nothing happens.
void give_back_free_memory() noexcept;

// Asks for large pages behind a big buffer that is about to be filled: where the system backs
// memory lazily, this halves the cost of touching it. A hint only; it may do nothing.
void advise_large_pages(void* data, qsizetype size) noexcept;

}  // namespace qm
