// Window arithmetic that needs no display: the event ring and the resize
// band.
#include <gtest/gtest.h>

#include "ZWindowHitTest.h"
#include "ZWindowRing.h"

namespace {

// The 256th push is refused and leaves no trace: after 255 pops in order the ring is empty and
// takes a push again.
TEST(ZWindowRing, HoldsAtMost255Events) {
    static ZWindowRing ring;
    ring.Clear();
    int pushed = 0;
    for (int i = 0; i < 256; ++i) {
        ZWindowEvent e;
        e.values[0] = i;
        e.text = ZString::FromCString("t");
        pushed += ring.Push(e) ? 1 : 0;
    }
    EXPECT_EQ(pushed, 255);
    ZWindowEvent out;
    for (int i = 0; i < 255; ++i) {
        ASSERT_TRUE(ring.Pop(out));
        EXPECT_EQ(out.values[0], i);
    }
    EXPECT_FALSE(ring.Pop(out));
    EXPECT_TRUE(ring.Push(out));
    ring.Clear();
}

// The band is 6 pixels at 96 dpi and 9 at 144, so there x = 8 hits the left edge (1) and x = 9 the
// client area. Corners reach further along the edge: at y = 2, x = 26 still gives 5, x = 27 the
// plain top, 3. A dpi of 0 acts like 96 here.
TEST(ZWindowHitTest, ResizeBand) {
    struct Case {
        int x, y, dpi;
        bool maximised, resizable;
        int want;
    } cases[] = {
        {5, 400, 96, false, true, 1},          {6, 400, 96, false, true, kZHitClient},
        {8, 400, 144, false, true, 1},         {9, 400, 144, false, true, kZHitClient},
        {26, 2, 144, false, true, 5},          {27, 2, 144, false, true, 3},
        {5, 400, 96, true, true, kZHitClient}, {5, 400, 96, false, false, kZHitClient},
        {999, 400, 96, false, true, 2},        {500, 799, 96, false, true, 4},
        {999, 799, 96, false, true, 8},        {0, 799, 96, false, true, 7},
        {999, 0, 96, false, true, 6},          {500, 400, 96, false, true, kZHitClient},
        {5, 400, 0, false, true, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZWindowHitTest(c.x, c.y, 1000, 800, c.dpi, c.maximised, c.resizable), c.want)
            << c.x << "," << c.y << " dpi " << c.dpi;
    }
}

} // namespace
