// Finds the end of dot-stuffed data (POP3 multi-line replies, SMTP DATA):
// the first line that is exactly "." CR LF. Lines start after CR LF only; a
// bare CR or LF is line text. The data may come in pieces: the scan keeps
// how much of CR LF "." CR LF it has seen, so every byte is looked at once.
#pragma once

#include <cstdint>

struct ZMailDotLine {
    uint8_t matched = 2;  // bytes of CR LF "." CR LF seen; 2: at a line start
    uint32_t stuffed = 0; // lines passed that start with a dot (not the end)

    // Starts over at a line start.
    void Start() {
        matched = 2;
        stuffed = 0;
    }
    // Scans the next piece of the data; the offset in it just past the
    // terminator line, or -1 when the terminator has not come yet.
    int64_t Scan(const uint8_t* data, uint32_t length);
};
