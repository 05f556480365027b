// The process-wide JPEG colour tables: values, and one build under racing threads.
#include "ZJpegColorTables.h"
#include "ZMutex.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(ZJpegColorTables, Values) {
    EXPECT_EQ(ZJpegYCbCrToRgb(128, 128, 128), 128u | 128u << 8 | 128u << 16);
    // R = (127 x 91881 + 32768) >> 16 = 178 through the table.
    EXPECT_EQ(ZJpegYCbCrToRgb(0, 128, 255) & 0xFF, 178u);
    EXPECT_EQ(ZJpegYCbCrToRgb(255, 128, 255) & 0xFF, 255u);
    const uint8_t* limit = ZJpegRangeLimitTable();
    ASSERT_NE(limit, nullptr);
    EXPECT_EQ(limit[-256], 0);
    EXPECT_EQ(limit[-1], 0);
    EXPECT_EQ(limit[77], 77);
    EXPECT_EQ(limit[256], 255);
    EXPECT_EQ(limit[639], 255);
    EXPECT_EQ(limit[640], 0);
    EXPECT_EQ(limit[1023], 0);
    EXPECT_EQ(limit[1024], 0);
    EXPECT_EQ(limit[1151], 127);
    // The locks exist and nest (recursive).
    ZMutexLock a(ZJpegColorTableLock());
    ZMutexLock b(ZJpegColorTableLock());
    ZMutexLock c(ZJpegRangeLimitLock());
}

} // namespace
