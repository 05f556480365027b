// Sanitiser fixtures: an input, the mode, the exact output and the blocked
// count, checked together.
#pragma once

#include <cstddef>
#include <cstdint>

#include <gtest/gtest.h>

#include "EMMimeHtml.h"

struct EMSanitizeCase {
    const char* what;
    const char* html;
    bool block;
    const char* expected;
    int32_t blocked;
};

template <size_t N>
void ExpectSanitized(const EMSanitizeCase (&cases)[N]) {
    for (const EMSanitizeCase& c : cases) {
        int32_t blocked = -1;
        ZString out = EMMime::SanitizeHtml(c.html, c.block, &blocked);
        EXPECT_STREQ(out.CStr(), c.expected) << c.what;
        EXPECT_EQ(blocked, c.blocked) << c.what;
    }
}
