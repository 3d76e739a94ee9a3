#include "SampleHistory.h"

void TSampleHistory::Clear()
{
    for (Ring &ring : Rings) {
        ring.Mirror.fill(0);
        ring.Oldest = 0;
    }
}
