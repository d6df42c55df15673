#include "exact/dispatch.h"

namespace exact::detail {
namespace {

bool processor_has_fma() {
#if EXACT_HAS_FUSED_FORM
    __builtin_cpu_init();  // the features may be asked before the library's own start-up
    return __builtin_cpu_supports("fma") != 0;
#else
    return false;
#endif
}

}  // namespace

bool fused_products_chosen = processor_has_fma();

void use_dekker_products() { fused_products_chosen = false; }

}  // namespace exact::detail
