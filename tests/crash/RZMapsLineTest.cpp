// The memory-map line reader, on the kernel's own lines and malformed ones.
#include "RZMapsLine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

namespace {

// The parsed path points into the line: callers keep the line alive.
bool Parse(const char* line, RZMapsLine* out) {
    return RZParseMapsLine(line, int32_t(strlen(line)), out);
}

TEST(RZMapsLine, ReadsEveryField) {
    RZMapsLine m;
    // The padding before the path is dropped, but the space inside it and the deleted suffix
    // belong to it.
    ASSERT_TRUE(Parse("55d4a2c00000-55d4a2c02000 r-xp 00001000 fe:01 1839412    "
                      "                /usr/lib/my lib (deleted)",
                      &m));
    EXPECT_EQ(0x55d4a2c00000u, m.start);
    EXPECT_EQ(0x55d4a2c02000u, m.end);
    EXPECT_TRUE(m.readable);
    EXPECT_FALSE(m.writable);
    EXPECT_TRUE(m.executable);
    EXPECT_FALSE(m.shared);
    EXPECT_EQ(0x1000u, m.offset);
    EXPECT_EQ(0xfeu, m.devMajor);
    EXPECT_EQ(1u, m.devMinor);
    EXPECT_EQ(1839412u, m.inode);
    EXPECT_EQ("/usr/lib/my lib (deleted)", std::string(m.path, size_t(m.pathLength)));

    // The same struct is reused, so a line without a path must reset the length left by the
    // previous parse.
    ASSERT_TRUE(Parse("7ffd1e5f2000-7ffd1e613000 rw-s 00000000 00:00 0", &m));
    EXPECT_TRUE(m.shared);
    EXPECT_EQ(0, m.pathLength);
    // These addresses use all 16 hex digits, the most a 64-bit value can hold; execute permission
    // without read is also accepted.
    ASSERT_TRUE(Parse("ffffffffff600000-ffffffffff601000 --xp 00000000 00:00 0   [vsyscall]", &m));
    EXPECT_EQ("[vsyscall]", std::string(m.path, size_t(m.pathLength)));
}

TEST(RZMapsLine, RefusesMalformedLines) {
    // The entries cover lines cut short, a permission field of three letters, a device without its
    // colon, a missing inode, and numbers with stray characters or too large for 64 bits.
    const char* bad[] = {
        "",
        "55d4a2c00000",
        "55d4a2c00000-55d4a2c02000",
        "55d4a2c02000-55d4a2c00000 r-xp 00000000 fe:01 1 /x", // end before start
        "55d4a2c00000-55d4a2c02000 rwxq 00000000 fe:01 1 /x", // no p or s
        "55d4a2c00000-55d4a2c02000 r-x 00000000 fe:01 1 /x",
        "55d4a2c00000-55d4a2c02000 r-xp 00000000 fe01 1 /x",
        "55d4a2c00000-55d4a2c02000 r-xp 00000000 fe:01 /x",
        "55d4a2c00000-55d4a2c02000 r-xp 00000000 fe:01 12x /x",
        "55d4a2c00000-55d4a2c02000 r-xp 00000000 fe:01 99999999999999999999999 /x",
        "155d4a2c000000000-155d4a2c000000001 r-xp 00000000 fe:01 1 /x", // 17 digits
        "55d4a2c00000-55d4a2c02000 r-xp 0000000g fe:01 1 /x",
    };
    RZMapsLine m;
    for (const char* line : bad)
        EXPECT_FALSE(Parse(line, &m)) << line;
    // A null line is refused even when the length given with it is positive.
    EXPECT_FALSE(RZParseMapsLine(nullptr, 5, &m));
}

// Every line the kernel gives this process reads, and its ranges rise.
TEST(RZMapsLine, ReadsThisProcess) {
    std::ifstream in("/proc/self/maps");
    uint64_t last = 0;
    int lines = 0;
    for (std::string line; std::getline(in, line); ++lines) {
        // Declared inside the loop because its path points into the current line, which the next
        // read overwrites.
        RZMapsLine m;
        ASSERT_TRUE(Parse(line.c_str(), &m)) << line;
        // A mapping's end is exclusive, so the next one may start exactly there; equality is
        // therefore allowed.
        EXPECT_GE(m.start, last) << line;
        last = m.end;
    }
    // Guards against passing with nothing read, as when the maps file cannot be opened.
    EXPECT_GT(lines, 5);
}

} // namespace
