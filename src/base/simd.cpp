#include "base/simd.h"

#include <QtGlobal>

namespace qm {

#ifdef QM_HAVE_AVX2_PATH
namespace {

bool avx2_wanted() noexcept
{
    __builtin_cpu_init();  // this may run before the runtime's own constructors
    return __builtin_cpu_supports("avx2") && !qEnvironmentVariableIsSet("QUILLMOOR_NO_AVX2");
}

}  // namespace

const bool USE_AVX2 = avx2_wanted();
#endif

}  // namespace qm
