#include "app/allocator.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace qm {

void keep_freed_memory() noexcept
{
#if defined(__GLIBC__)
    // Large blocks would otherwise be mapped and unmapped one by one, and the top of the heap
    // handed back after every big free.
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
}

}  // namespace qm
