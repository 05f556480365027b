// The process-wide tables of the JPEG colour conversion: four 256-entry
// chroma tables and a range-limit table indexed from -256 to 1151. Each is
// built once, on first use, under its own lock, and published by an atomic
// flag, so readers that see the flag set find a complete table. The tables
// and their locks stay until the process ends: a thread may still be using
// them while the exit handlers run.
#pragma once

#include <cstdint>

struct ZMutex;

// The locks of the two one-time builds; usable from before main.
ZMutex* ZJpegColorTableLock();
ZMutex* ZJpegRangeLimitLock();

// False when memory fails (a later call tries again).
bool ZJpegBuildColorTables();
bool ZJpegBuildRangeLimitTable();
// The base pointer (index -256 .. 1151): -256..-1 give 0, 0..255 the index,
// 256..639 give 255, 640..1023 give 0, 1024..1151 give 0..127. Null when
// memory fails.
const uint8_t* ZJpegRangeLimitTable();
// R | G << 8 | B << 16 through the tables; 0 when they cannot be built.
uint32_t ZJpegYCbCrToRgb(int32_t y, int32_t cb, int32_t cr);

// The built tables, for converting many pixels without asking each time.
struct ZJpegColorTableSet {
    const int32_t* crToR;
    const int32_t* cbToB;
    const int32_t* crToG;
    const int32_t* cbToG;
    const uint8_t* limit; // the range limit's base pointer
};
// Builds the tables if need be; false (the set untouched) when they cannot
// be built.
bool ZJpegGetColorTables(ZJpegColorTableSet* set);
// What ZJpegYCbCrToRgb gives once the tables are built.
inline uint32_t ZJpegTableYCbCr(const ZJpegColorTableSet& t, int32_t y, int32_t cb, int32_t cr) {
    cb &= 255;
    cr &= 255;
    uint32_t r = t.limit[y + t.crToR[cr]];
    uint32_t g = t.limit[y + ((t.cbToG[cb] + t.crToG[cr]) >> 16)];
    uint32_t b = t.limit[y + t.cbToB[cb]];
    return r | g << 8 | b << 16;
}
