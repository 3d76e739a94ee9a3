// SPDX-License-Identifier: GPL-3.0-or-later
#include "Allocation.h"
#include "FailingAllocations.h"

#include <doctest/doctest.h>

#include <cstdint>
#include <string>
#include <vector>

TEST_SUITE("allocation")
{
    TEST_CASE("an allocation that cannot be had leaves the container as it was")
    {
        // 2^60 bytes: more than any address space, so that the system
        // itself refuses them, as it does under a memory limit.
        struct Case
        {
            const char *name;
            std::size_t size;
            bool hookFails;
            bool had;
        };
        const Case cases[] = {
            {"memory there", 4096, false, true},
            {"the failure hook says no", 4096, true, false},
            {"the system says no", std::size_t(1) << 60, false, false},
        };
        for (const Case &c : cases) {
            INFO(std::string(c.name));
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
            // A sanitizer's allocator ends the program at a request
            // larger than any memory instead of refusing it.
            if (c.size > std::size_t(1) << 40)
                continue;
#endif
            std::vector<uint8_t> bytes{1, 2, 3};
            FailingAllocations failing(Allocation::Site::Csv, c.hookFails ? 1 : 1000);
            CHECK(Allocation::resize(bytes, c.size, Allocation::Site::Csv) == c.had);
            CHECK(bytes.size() == (c.had ? c.size : 3));
            CHECK(bytes[2] == 3);
            std::string text = "abc";
            CHECK(Allocation::reserve(text, c.size, Allocation::Site::Csv) == c.had);
            CHECK(text == "abc");
            // Within what it holds, nothing is asked for.
            const int asked = failing.asked();
            CHECK(Allocation::resize(bytes, 2, Allocation::Site::Csv));
            CHECK(failing.asked() == asked);
        }
    }
}
