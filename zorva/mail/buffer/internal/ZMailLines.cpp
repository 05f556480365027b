/*
 * Splits received bytes into CR LF lines and joins text pieces into lines to send. ZMailTakeLine
 * searches the held bytes with ZMailFindCrLf and removes a found line through ConsumeCompact. The
 * search position belongs to the caller and counts from the first held byte, so it loses its
 * meaning if bytes are consumed elsewhere. On the sending side, ZMailView marks an oversized text
 * by a negative length and ZMailJoinLine turns that into a refusal.
 */
#include "ZMailLines.h"

#include <cstring>

int64_t ZMailFindCrLf(const uint8_t* data, uint32_t from, uint32_t length) {
    while (from + 1 < length) {
        // The last byte is left out of the search so that data[at + 1] is always readable.
        const void* cr = memchr(data + from, '\r', length - 1 - from);
        if (!cr) return -1;
        uint32_t at = uint32_t(static_cast<const uint8_t*>(cr) - data);
        if (data[at + 1] == '\n') return at;
        from = at + 1;
    }
    return -1;
}

bool ZMailTakeLine(ZMailRecvBuffer& buffer, uint32_t* searchFrom, ZString& line) {
    int64_t cr = ZMailFindCrLf(buffer.Held(), *searchFrom, buffer.length);
    if (cr < 0) {
        // A CR at the very end may yet be followed by its LF.
        if (buffer.length > *searchFrom + 1) *searchFrom = buffer.length - 1;
        return false;
    }
    // Must come before the consume, which moves and zeroes the bytes Held() points at.
    line = ZString::FromData(reinterpret_cast<const char*>(buffer.Held()), int32_t(cr));
    ZMailRecvBuffer::ConsumeCompact(buffer, uint32_t(cr) + 2);
    *searchFrom = 0;
    return true;
}

namespace {

bool HasLineBreak(const ZStringView& piece) {
    return memchr(piece.text, '\r', size_t(piece.length)) ||
           memchr(piece.text, '\n', size_t(piece.length));
}

} // namespace

ZBytes ZMailJoinLine(const ZStringView* pieces, int32_t count, int64_t maxLine) {
    int64_t total = 2;
    for (int32_t i = 0; i < count; i++) {
        // The length test comes first: a negative length cast to size_t would send memchr far past
        // the text.
        if (pieces[i].length < 0 || HasLineBreak(pieces[i])) return ZBytes();
        total += pieces[i].length;
    }
    if (total > maxLine || total > ZBytesMaxSize) return ZBytes();
    ZBytes line = ZBytes::WithSize(int32_t(total), false);
    if (line.IsNull()) return line;
    uint8_t* out = line.WritableData();
    for (int32_t i = 0; i < count; i++) {
        memcpy(out, pieces[i].text, size_t(pieces[i].length));
        out += pieces[i].length;
    }
    out[0] = '\r';
    out[1] = '\n';
    return line;
}

ZStringView ZMailView(const char* text) {
    if (!text) return {"", 0};
    size_t length = strlen(text);
    return {text, length <= size_t(ZBytesMaxSize) ? int32_t(length) : -1};
}

bool ZMailIsAtom(const char* text) {
    if (!text || !*text) return false;
    for (const char* p = text; *p; p++)
        if (uint8_t(*p) < 0x21 || uint8_t(*p) > 0x7E) return false;
    return true;
}
