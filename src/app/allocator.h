#pragma once

namespace qm {

// Asks the C library to keep freed memory for reuse instead of returning it to the system.
// Touching fresh pages is what large searches and renderings mostly spend their time on, and
// a second search can reuse what the first one freed. Where the library offers no such
// setting, nothing changes. Call once, at the start of a program.
void keep_freed_memory() noexcept;

}  // namespace qm
