/*
 * Checks that version text packs as major * 10000 + minor * 100 + patch, so 1.0.11 gives 10011 and
 * 1.100 gives 20000.
 */
#include "ZVersionNumber.h"

#include <gtest/gtest.h>

#include <utility>

TEST(ZVersionNumber, Parses) {
    const std::pair<const char*, int64_t> cases[] = {
        {"1.0.11", 10011}, {"v2.3", 20300},  {"V2.3", 20300}, {"7", 70000},
        {"", 0},           {"1.100", 20000}, {"x1", 0},       {"3.2.1-beta", 30201},
    };
    for (auto& c : cases)
        EXPECT_EQ(ZParseVersionNumber(c.first), c.second) << c.first;
    EXPECT_EQ(ZParseVersionNumber(nullptr), 0);
}
