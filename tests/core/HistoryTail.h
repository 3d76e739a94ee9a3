// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SampleHistory.h"

#include <vector>

// The newest count entries of a channel, oldest first.
inline std::vector<int32_t> tail(const SampleHistory &history, int channel, int count)
{
    std::vector<int32_t> entries;
    for (int i = SampleHistory::Length - count; i < SampleHistory::Length; ++i)
        entries.push_back(history.at(channel, i));
    return entries;
}
