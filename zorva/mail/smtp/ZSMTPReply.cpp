// ParseReply: one possibly multi-line SMTP reply.
#include "ZSMTPClient.h"

#include "ZMailLines.h"

namespace {

bool IsDigit(uint8_t c) {
    return c >= '0' && c <= '9';
}

// The line [start, cr) as code and separator; false when malformed.
bool ReadLine(const uint8_t* data, int64_t start, int64_t cr, uint16_t* code, bool* last) {
    if (cr - start < 4) return false; // three digits and a separator at least
    const uint8_t* p = data + start;
    if (!IsDigit(p[0]) || !IsDigit(p[1]) || !IsDigit(p[2])) return false;
    if (p[3] != ' ' && p[3] != '-') return false;
    *code = uint16_t((p[0] - '0') * 100 + (p[1] - '0') * 10 + (p[2] - '0'));
    *last = p[3] == ' ';
    return true;
}

} // namespace

bool ZSMTPClient::ParseReply(const uint8_t* bytes, int32_t length, uint16_t* code, ZString* lines,
                             int32_t maxLines, int32_t* lineCount, int32_t* consumed) {
    if (!bytes || length <= 0) return false;
    // First the extent: the reply ends with its first line that has a space.
    int64_t at = 0;
    int32_t count = 0;
    uint16_t lineCode = 0;
    for (bool last = false; !last; count++) {
        int64_t cr = ZMailFindCrLf(bytes, uint32_t(at), uint32_t(length));
        if (cr < 0 || !ReadLine(bytes, at, cr, &lineCode, &last)) return false;
        at = cr + 2;
    }
    if (code) *code = lineCode;
    if (lineCount) *lineCount = count;
    if (consumed) *consumed = int32_t(at);
    if (!lines) return true;
    int64_t from = 0;
    for (int32_t i = 0; i < count && i < maxLines; i++) {
        int64_t cr = ZMailFindCrLf(bytes, uint32_t(from), uint32_t(at));
        lines[i] = ZString::FromData(reinterpret_cast<const char*>(bytes) + from + 4,
                                     int32_t(cr - from - 4));
        from = cr + 2;
    }
    return true;
}
