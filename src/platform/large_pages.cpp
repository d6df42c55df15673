// Large pages for the pictures: on Linux a picture's memory is aligned to a
// large page and marked for the kernel to back with large pages (which it
// does when they are enabled for marked memory); elsewhere, and whenever
// that fails, it is ordinary memory.
#include "platform/internal/large_pages.h"

#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace platform::detail {
namespace {

constexpr std::size_t large_page = std::size_t{2} << 20;

bool wants_large_pages(std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    return bytes >= large_page_threshold;
#else
    (void)bytes;
    return false;
#endif
}

std::size_t large_page_span(std::size_t bytes) { return (bytes + large_page - 1) / large_page * large_page; }

}  // namespace

void* allocate_picture_memory(std::size_t bytes) {
    if (!wants_large_pages(bytes)) {
        return ::operator new(bytes);
    }
    // From the C library whichever way it goes, since it is given back with free.
    const std::size_t span = large_page_span(bytes);
    if (void* memory = std::aligned_alloc(large_page, span)) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
        madvise(memory, span, MADV_HUGEPAGE);  // a refusal leaves small pages
#endif
        return memory;
    }
    if (void* memory = std::malloc(bytes)) {
        return memory;
    }
    std::abort();  // out of memory: where an ordinary vector's failed allocation would end the game too
}

void free_picture_memory(void* memory, std::size_t bytes) {
    if (!wants_large_pages(bytes)) {
        ::operator delete(memory);
        return;
    }
    std::free(memory);
}

}  // namespace platform::detail
