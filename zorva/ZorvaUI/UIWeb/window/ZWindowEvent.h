// One window event: eleven integers and a text.
#pragma once

#include <cstdint>

#include "ZString.h"

enum ZWindowEventKind : int32_t {
    kZWindowClose = 1,   // close requested; the window stays
    kZWindowResized = 2, // values[3], values[4]: client width, height
    kZWindowRedraw = 3,
    kZWindowFocusIn = 4,
    kZWindowFocusOut = 5,
    kZWindowDpi = 8,         // values[9]: new DPI (96 per logical pixel scale)
    kZWindowColorScheme = 9, // the desktop's colour scheme changed
};

struct ZWindowEvent {
    // 0 kind, 1-2 x y, 3-4 width height, 5 key or button, 6 modifiers,
    // 7-8 wheel, 9 character or DPI, 10 touch id.
    int32_t values[11] = {};
    ZString text;
};
