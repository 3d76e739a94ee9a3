// SPDX-License-Identifier: GPL-3.0-or-later
#include "SampleHistory.h"

void SampleHistory::clear()
{
    for (Ring &ring : m_rings) {
        ring.mirror.fill(0);
        // With every entry 0 any start would serve; 0 is in range.
        ring.oldest = 0;
    }
}
