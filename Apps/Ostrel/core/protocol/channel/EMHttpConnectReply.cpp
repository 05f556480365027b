/*
 * Scans a proxy's reply in place for the end of its header and for its status code, without
 * allocating or keeping state.
 */
#include "EMHttpConnectReply.h"

#include "ZAscii.h"

int32_t EMProtocol::ConnectReplyHeaderEnd(const uint8_t* bytes, int32_t length) {
    for (int32_t i = 0; i + 3 < length; i++)
        if (bytes[i] == '\r' && bytes[i + 1] == '\n' && bytes[i + 2] == '\r' &&
            bytes[i + 3] == '\n')
            return i + 4;
    return -1;
}

int32_t EMProtocol::ConnectReplyStatus(const uint8_t* bytes, int32_t length) {
    const char* text = reinterpret_cast<const char*>(bytes);
    if (!bytes || length < 12 || !ZAscii::StartsWithNoCase(text, length, "HTTP/")) return -1;
    int32_t at = 5;
    while (at < length && text[at] != ' ' && text[at] != '\r' && text[at] != '\n')
        at++;
    // Tests the room before reading text[at], which may be at the end. "HTTP/1.1 200" stops at 8,
    // and 8 + 4 just fits its 12 bytes.
    if (at + 4 > length || text[at] != ' ') return -1;
    int32_t code = 0;
    for (int32_t i = at + 1; i < at + 4; i++) {
        if (!ZAscii::IsDigit(text[i])) return -1;
        code = code * 10 + (text[i] - '0');
    }
    // Refuses a longer number: "2000" must not pass as 200.
    if (at + 4 < length && text[at + 4] != ' ' && text[at + 4] != '\r') return -1;
    return code;
}
