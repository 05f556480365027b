#include "ZMailDotLine.h"

#include <cstring>

int64_t ZMailDotLine::Scan(const uint8_t* data, uint32_t length) {
    uint32_t i = 0;
    while (i < length) {
        if (matched == 0) {
            // Only a CR can begin the terminator: skip to the next one.
            const void* cr = memchr(data + i, '\r', length - i);
            if (!cr) return -1;
            i = uint32_t(static_cast<const uint8_t*>(cr) - data) + 1;
            matched = 1;
            continue;
        }
        uint8_t c = data[i++];
        switch (matched) {
        case 1: // CR
            matched = c == '\n' ? 2 : c == '\r' ? 1 : 0;
            break;
        case 2: // a line start
            matched = c == '.' ? 3 : c == '\r' ? 1 : 0;
            break;
        case 3: // a line that starts with a dot
            if (c == '\r') {
                matched = 4;
            } else {
                stuffed++;
                matched = 0;
            }
            break;
        default: // dot and CR
            if (c == '\n') {
                matched = 2;
                return i;
            }
            stuffed++;
            matched = c == '\r' ? 1 : 0;
            break;
        }
    }
    return -1;
}
