// Boxes of the ISO base media file format: a header reader and an iterator
// over the boxes of one byte range. All offsets are relative to the start
// of the data and checked in 64-bit arithmetic.
#pragma once

#include <cstdint>

struct ZIsoBox {
    char type[5];       // four characters and a terminating zero
    int64_t headerSize; // 8, or 16 with a 64-bit size
    int64_t totalSize;
    int64_t payloadOffset;
    int64_t payloadSize;
    int64_t endOffset;
};

struct ZIsoBoxReader {
    const uint8_t* data = nullptr;
    int64_t length = 0;
    int64_t position = 0;
    int64_t end = 0;

    // A null pointer or negative length reads as length 0, a negative start
    // as 0, an end outside 0..length as length.
    void Init(const uint8_t* bytes, int64_t byteLength, int64_t start, int64_t stop);
    // The box at the position, then moves past it; false at the end of the
    // range or for a refused box (which ends the iteration).
    bool Next(ZIsoBox* box);
};

// The header at `position` of a range ending at `end`: size 1 means a
// 64-bit size, 0 the rest of the range. A size smaller than the header or
// larger than what remains refuses the box.
bool ZIsoReadBoxHeader(const uint8_t* data, int64_t position, int64_t end, ZIsoBox* box);
