#pragma once

// SSE2 is part of every x86-64 processor; elsewhere the scalar loops serve alone.
#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define QM_HAVE_SSE2 1
#endif

// Loops with 32 positions per step are compiled beside the SSE2 ones for processors that have
// AVX2 (nearly all from 2015 on), each under a function attribute, so the program still runs
// everywhere; which one runs is decided once, at start.
#if defined(QM_HAVE_SSE2) && defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define QM_HAVE_AVX2_PATH 1
#define QM_TARGET_AVX2 __attribute__((target("avx2")))
#endif

namespace qm {

#ifdef QM_HAVE_AVX2_PATH
// True where the processor has AVX2 and QUILLMOOR_NO_AVX2 is not set (the tests set it to go
// through the SSE2 loops as well).
extern const bool USE_AVX2;
#else
constexpr bool USE_AVX2 = false;
#endif

}  // namespace qm
