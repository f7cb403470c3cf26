#pragma once

// SSE2 is part of every x86-64 processor; elsewhere the scalar loops serve alone.
#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define QM_HAVE_SSE2 1
#endif
