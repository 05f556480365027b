/*
 * Each reading is bracketed: one clock is read before and after another view of it, and the middle
 * value must lie between the two, so no tolerance is needed. One test takes the middle value from
 * a Python process, the other from the same clock in a different unit.
 */
#include "ZSysClock.h"

#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Python reads the same kernel clocks; its reading must fall between ours.
TEST(ZSysClock, AgreesWithPythonClocks) {
    int64_t monoBefore = ZSysMonotonicNs();
    int64_t unixBefore = ZSysUnixTime();
    int rc = -1;
    std::string out = ztest::RunPython(
        "import time\nprint(time.clock_gettime_ns(time.CLOCK_MONOTONIC), int(time.time()))\n", "",
        &rc);
    int64_t monoAfter = ZSysMonotonicNs();
    int64_t unixAfter = ZSysUnixTime();
    ASSERT_EQ(rc, 0);
    long long pyMono = 0, pyUnix = 0;
    ASSERT_EQ(2, sscanf(out.c_str(), "%lld %lld", &pyMono, &pyUnix));
    EXPECT_LE(monoBefore, pyMono);
    EXPECT_GE(monoAfter, pyMono);
    EXPECT_LE(unixBefore, pyUnix);
    EXPECT_GE(unixAfter, pyUnix);
}

TEST(ZSysClock, UnitsAgree) {
    int64_t ns = ZSysMonotonicNs();
    uint64_t ms = ZSysMonotonicMs();
    int64_t ns2 = ZSysMonotonicNs();
    EXPECT_GE(int64_t(ms), ns / 1000000);
    EXPECT_LE(int64_t(ms), ns2 / 1000000);

    int64_t unix1 = ZSysUnixTime();
    uint64_t ft = ZSysFileTime();
    int64_t unix2 = ZSysUnixTime();
    // The file time counts steps of 100 ns, so 10000000 of them make a second; 11644473600 is the
    // seconds from 1601 to 1970.
    int64_t ftUnix = int64_t(ft / 10000000u) - 11644473600LL;
    EXPECT_GE(ftUnix, unix1);
    EXPECT_LE(ftUnix, unix2);
}

} // namespace
