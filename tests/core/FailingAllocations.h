// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Allocation.h"

#include <atomic>
#include <memory>

// Memory that runs out, while it lives: the allocations at one site
// (Allocation::Site) fail from the nth on (counting from 1), or only the
// nth. Nothing real runs short of memory when a test asks, so the core's
// failure hook stands in for it.
class FailingAllocations
{
public:
    enum Extent { OnlyThat, FromThatOn };

    FailingAllocations(Allocation::Site site, int nth, Extent extent = FromThatOn) : m_counts(std::make_shared<Counts>())
    {
        Allocation::setFailureHook([site, nth, extent, counts = m_counts](Allocation::Site asked) {
            if (asked != site)
                return false;
            const int number = ++counts->asked;
            const bool fails = extent == OnlyThat ? number == nth : number >= nth;
            counts->failed += fails ? 1 : 0;
            return fails;
        });
    }
    ~FailingAllocations() { Allocation::setFailureHook({}); }
    FailingAllocations(const FailingAllocations &) = delete;
    FailingAllocations &operator=(const FailingAllocations &) = delete;

    // The allocations asked for at the site so far, and those failed.
    int asked() const { return m_counts->asked; }
    int failed() const { return m_counts->failed; }

private:
    struct Counts
    {
        std::atomic<int> asked{0};
        std::atomic<int> failed{0};
    };
    std::shared_ptr<Counts> m_counts;
};
