#pragma once

// Fresh memory is slow to touch, so the buffers that file reading and rendering fill are kept
// and reused from file to file and between calls. One that grew past KEEP_BUFFER_LIMIT is let
// go, so that a single huge file does not pin its size for the rest of the run.

#include <QtGlobal>

namespace qm {

inline constexpr qsizetype KEEP_BUFFER_LIMIT = qsizetype(64) << 20;

// Whether a buffer holding `bytes` bytes is worth keeping for reuse.
constexpr bool worth_keeping(qsizetype bytes) noexcept
{
    return bytes <= KEEP_BUFFER_LIMIT;
}

// Replaces `buffer` (anything with a capacity() and an empty default) by an empty one when it
// grew too large to keep.
template <typename Buffer>
void let_go_if_huge(Buffer& buffer)
{
    if (!worth_keeping(buffer.capacity()))
        buffer = Buffer();
}

}  // namespace qm
