// The HTTP CONNECT reply readers on arbitrary bytes: the header end is just
// past the first CR LF CR LF, and a status is only read from a status line.
#include "EMHttpConnectReply.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    int32_t length = int32_t(size);
    int32_t end = EMProtocol::ConnectReplyHeaderEnd(data, length);
    if (end >= 0) {
        if (end < 4 || end > length || memcmp(data + end - 4, "\r\n\r\n", 4) != 0) abort();
        for (int32_t i = 0; i + 4 < end; i++)
            if (memcmp(data + i, "\r\n\r\n", 4) == 0) abort();
    }
    int32_t status = EMProtocol::ConnectReplyStatus(data, length);
    if (status != -1) {
        if (status < 0 || status > 999 || length < 12) abort();
        if ((data[0] | 0x20) != 'h') abort();
    }
    return 0;
}
