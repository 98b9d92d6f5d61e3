// Pixel arrays that the readers fill: growing one leaves its new pixels for the reader to write,
// rather than filling them with zeros first.
#pragma once

#include <algorithm>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "core/types.h"

// An allocator whose containers leave new elements uninitialised unless given a value, so that
// a pixel array that a reader fills anyway is not filled with zeros first.
template <typename T>
struct UninitializedAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UninitializedAllocator<U>;
    };
    UninitializedAllocator() = default;
    template <typename U>
    UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}

    template <typename U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// Pixels as the readers deliver them: resize() leaves the new ones for the reader to fill.
using PixelVector = std::vector<COLORREF, UninitializedAllocator<COLORREF>>;

inline bool operator==(const PixelVector& a, const std::vector<COLORREF>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}
