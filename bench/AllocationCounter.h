// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Counts every allocation through operator new in the whole program: include
// it in exactly one file of a benchmark executable.
#include <atomic>
#include <cstdlib>
#include <new>

inline std::atomic<long long> Allocations{0};

void *operator new(std::size_t size)
{
    Allocations.fetch_add(1, std::memory_order_relaxed);
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
