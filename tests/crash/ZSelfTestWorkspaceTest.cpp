/*
 * Checks that reading the self-test workspace overwrites the caller's string, leaving it empty
 * before a path is set and after null clears it.
 */
#include "ZSelfTestWorkspace.h"
#include "ZString.h"

#include <gtest/gtest.h>

TEST(ZSelfTestWorkspace, SetGetAndClear) {
    ZString out = ZString::FromCString("stale");
    ZGetSelfTestWorkspace(out);
    EXPECT_EQ(0, out.Length());
    ZSetSelfTestWorkspace("/tmp/selftest-1");
    ZGetSelfTestWorkspace(out);
    EXPECT_STREQ("/tmp/selftest-1", out.CStr());
    ZSetSelfTestWorkspace(nullptr);
    ZGetSelfTestWorkspace(out);
    EXPECT_EQ(0, out.Length());
}
