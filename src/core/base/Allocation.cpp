// SPDX-License-Identifier: GPL-3.0-or-later
#include "Allocation.h"

#include <utility>

namespace Allocation {

namespace {
FailureHook &failureHook()
{
    // Built on the first call, so a hook set while other files' statics are still being
    // initialised finds it constructed.
    static FailureHook hook;
    return hook;
}
}

void setFailureHook(FailureHook hook)
{
    failureHook() = std::move(hook);
}

bool hookFails(Site site)
{
    const FailureHook &hook = failureHook();
    return hook && hook(site);
}

}
