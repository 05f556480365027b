// The crash reporter's memory-map line reader: any bytes, never a read
// outside the line, and a path (when found) inside it.
#include "RZMapsLine.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 8192) return 0;
    // An exact-size copy, so any overread is caught.
    char* line = static_cast<char*>(malloc(size ? size : 1));
    memcpy(line, data, size);
    RZMapsLine m;
    if (RZParseMapsLine(line, int32_t(size), &m)) {
        if (m.start >= m.end || m.pathLength < 0 || m.path < line ||
            m.path + m.pathLength > line + size)
            abort();
        volatile char sink = 0;
        for (int32_t i = 0; i < m.pathLength; ++i)
            sink = char(sink ^ m.path[i]);
    }
    free(line);
    return 0;
}
