/*
 * Maps a point to a resize command, testing the corner squares before the edge strips they
 * overlap, so a point in both counts as a corner.
 */
#include "ZWindowHitTest.h"

int32_t ZWindowHitTest(int32_t x, int32_t y, int32_t width, int32_t height, int32_t dpi,
                       bool maximised, bool resizable) {
    if (maximised || !resizable) return kZHitClient;
    if (dpi <= 0) dpi = 96;
    // At 144 DPI the border is 9 and the corner 27; fractions are cut off.
    const int32_t border = 6 * dpi / 96;
    const int32_t corner = 18 * dpi / 96;
    const bool top = y < corner, bottom = y >= height - corner;
    const bool left = x < corner, right = x >= width - corner;
    if (top && left) return 5;
    if (top && right) return 6;
    if (bottom && left) return 7;
    if (bottom && right) return 8;
    if (x < border) return 1;
    if (x >= width - border) return 2;
    if (y < border) return 3;
    if (y >= height - border) return 4;
    return kZHitClient;
}
