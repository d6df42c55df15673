// Which product form the fast evaluations take, chosen once when the program
// starts: the fused multiply-add's where the processor has one (x86-64 built
// by GCC or Clang), Dekker's everywhere else. Either gives the same bits;
// the choice is only speed.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__)
#define EXACT_HAS_FUSED_FORM 1
#define EXACT_FUSED_TARGET __attribute__((target("fma")))
#else
#define EXACT_HAS_FUSED_FORM 0
#endif

namespace exact::detail {

// Set before main from the processor's features (false until then, which
// only means Dekker's form for a call made that early).
extern bool fused_products_chosen;

inline bool fused_products() { return fused_products_chosen; }

// Dekker's form from now on, whatever the processor: for the tests, which
// check both forms against the reference. The game never calls it.
void use_dekker_products();

}  // namespace exact::detail
