#pragma once

#include <QtGlobal>

namespace qm {

// Asks the C library to keep freed memory for reuse instead of returning it to the system.
// Touching fresh pages is what large searches and renderings mostly spend their time on, and
// a second search can reuse what the first one freed. Where the library offers no such
// setting, nothing changes. Call once, at the start of a program.
void keep_freed_memory() noexcept;

// Asks for large pages behind a big buffer that is about to be filled: where the system backs
// memory lazily, this halves the cost of touching it. A hint only; it may do nothing.
void advise_large_pages(void* data, qsizetype size) noexcept;

}  // namespace qm
