// Replaces the global allocator with one that counts heap allocations while asked to, to hold a
// hot path to "nothing per call". Include it in exactly one source of an executable. Every form
// that pairs with the plain delete is replaced, so the pairs stay matched.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

namespace counting_allocator {
inline std::atomic<bool> counting{false};
inline std::atomic<long> allocations{0};

inline void* allocate(std::size_t size) noexcept {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
}  // namespace counting_allocator

__attribute__((noinline)) void* operator new(std::size_t size) {
    if (void* p = counting_allocator::allocate(size)) return p;
    throw std::bad_alloc();
}
__attribute__((noinline)) void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return counting_allocator::allocate(size);
}
__attribute__((noinline)) void operator delete(void* p) noexcept {
    std::free(p);
}
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
__attribute__((noinline)) void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
