/*
 * Finds literal announcements at line ends and flattens a logical line that contains literals into
 * one text. The joiner walks the physical lines, asks the length parser about each line end, and
 * copies literal bytes by count, so a CR LF inside a literal never splits the line. The caller
 * must have found the end by the same rules, with every literal before it.
 */
#include "ZIMAPLines.h"

#include <cstring>

#include "ZIMAPClient.h"

int32_t ZIMAPLiteralLength(const uint8_t* data, uint32_t start, uint32_t cr) {
    // The shortest announcement is "{0}", 3 bytes; cr must not be below start, or the unsigned
    // difference wraps.
    if (cr - start < 3 || data[cr - 1] != '}') return -1;
    const void* open = memrchr(data + start, '{', cr - 1 - start);
    if (!open) return -1;
    uint32_t digits = uint32_t(static_cast<const uint8_t*>(open) - data) + 1;
    uint32_t close = cr - 1;
    if (close > digits && data[close - 1] == '+') close--;
    if (close == digits) return -1;
    int64_t value = 0;
    for (uint32_t i = digits; i < close; i++) {
        uint8_t c = data[i];
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
        // Testing after each digit keeps the value far from overflow however many digits come.
        if (value > ZIMAPClient::kMaxLiteral) return -1;
    }
    return int32_t(value);
}

bool ZIMAPJoinLine(const uint8_t* data, uint32_t start, uint32_t end, ZString& out) {
    if (!out.IsEmpty()) out.SecureClear(); // the engine's lines were wiped when cleared
    if (end == start) return true;
    // The joined text is never longer than its raw span.
    char* text = out.ResizeBuffer(int32_t(end - start));
    if (!text) return false;
    uint32_t written = 0, at = start;
    while (at < end) {
        // The search runs to end + 2 so that the final CR LF is found too; cr then equals end, and
        // the rest is copied as the last piece.
        int64_t cr = ZMailFindCrLf(data, at, end + 2);
        int32_t literal = cr >= 0 && cr < end ? ZIMAPLiteralLength(data, at, uint32_t(cr)) : -1;
        if (literal < 0) {
            memcpy(text + written, data + at, end - at);
            written += end - at;
            break;
        }
        uint32_t crAt = uint32_t(cr);
        memcpy(text + written, data + at, crAt - at);
        written += crAt - at;
        memcpy(text + written, data + crAt + 2, uint32_t(literal));
        written += uint32_t(literal);
        at = crAt + 2 + uint32_t(literal);
    }
    out.CommitLength(int32_t(written));
    return true;
}
