// Where a point of a custom-frame window grabs it. Values are the window
// commands (ZWindow::PostCommand): 1-4 edges, 5-8 corners; kZHitClient
// elsewhere.
#pragma once

#include <cstdint>

constexpr int32_t kZHitClient = -1;

// Border 6 and corner 18 logical pixels scaled by dpi / 96; a maximised or
// fixed-size window has no resize band.
int32_t ZWindowHitTest(int32_t x, int32_t y, int32_t width, int32_t height, int32_t dpi,
                       bool maximised, bool resizable);
