// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <functional>
#include <new>

// The allocations whose size grows with the data (the history's chunks, a
// recording's batches, a load's chunk, a CSV export's copy and text, the
// chart's copied text) are made through here: a failure is caught where it
// happens (our code throws nothing; it only catches std::bad_alloc here) and
// handled as the place that asked for the memory decides. Tests make an
// allocation fail on demand through the failure hook, since nothing real
// runs short of memory when asked to.
namespace Allocation {

// Where an allocation is made, so that a test can pick which ones fail.
enum class Site {
    HistorySamples, // a chunk of a ring's samples (SampleRing)
    HistorySummary, // a chunk of a level of a ring's min/max summary
    HistorySums,    // a chunk of a ring's sums (SumSummary)
    HistoryCounts,  // a chunk of a ring's counts of each value (ValueCounts)
    Recording,      // a recorder's batch, the queue's room for one
    Loading,        // the chunk of a recording being opened, its counts
    Csv,            // a CSV export's copy of the samples, a block of its text
    CopyText,       // the text of the chart for the clipboard
    Times,          // the marks of when samples came (SampleTimes), a times file read, a recording's lines of times
};

// Called before every allocation made here; true makes that allocation fail
// as if the memory had run out. None by default. Tests set it, only while no
// other thread allocates through here.
using FailureHook = std::function<bool(Site site)>;
void setFailureHook(FailureHook hook);

// Whether the failure hook fails an allocation at site now.
bool hookFails(Site site);

// Runs allocate, which makes one allocation or a few that leave everything
// as it was when they throw (a std::vector's or std::string's resize,
// reserve, push_back, append): false when the hook fails it (allocate is
// not run) or allocate threw std::bad_alloc.
template <class Allocate>
bool attempt(Site site, Allocate &&allocate)
{
    if (hookFails(site))
        return false;
    try {
        allocate();
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

// Gives container (a std::vector or std::string) room for size elements:
// true when it has it, allocating only beyond its capacity.
template <class Container>
bool reserve(Container &container, std::size_t size, Site site)
{
    return size <= container.capacity() || attempt(site, [&] { container.reserve(size); });
}

// Resizes container to size, allocating only beyond its capacity; false,
// and container as it was, when the memory cannot be had.
template <class Container>
bool resize(Container &container, std::size_t size, Site site)
{
    if (!reserve(container, size, site))
        return false;
    container.resize(size);
    return true;
}

}
