// Memory for the pictures a frame touches all over: the frame buffer and a
// back end's copy of what it shows. A 640 x 480 picture of 16-bit pixels
// spans 150 small pages, and a frame that draws a pixel of each of a few
// dozen chasers after a sleep finds most of their page translations gone;
// on Linux such a picture is asked to lie in one large page instead.
#pragma once

#ifndef LOOPCHASE_PLATFORM_INTERNALS
#error "a platform-internal header: the game includes only platform/platform.h"
#endif

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::detail {

// At least `bytes`, aligned for any type; from large pages when it is at
// least `large_page_threshold` long and the system has them. Never null:
// the small pages serve when large ones cannot.
void* allocate_picture_memory(std::size_t bytes);
void free_picture_memory(void* memory, std::size_t bytes);

constexpr std::size_t large_page_threshold = std::size_t{256} << 10;

template <class T>
struct LargePageAllocator {
    using value_type = T;
    LargePageAllocator() = default;
    template <class U>
    explicit LargePageAllocator(const LargePageAllocator<U>&) {}
    T* allocate(std::size_t count) { return static_cast<T*>(allocate_picture_memory(count * sizeof(T))); }
    void deallocate(T* memory, std::size_t count) { free_picture_memory(memory, count * sizeof(T)); }
    template <class U>
    bool operator==(const LargePageAllocator<U>&) const {
        return true;
    }
};

using PictureMemory = std::vector<std::uint16_t, LargePageAllocator<std::uint16_t>>;

}  // namespace platform::detail
