#include "EMImapText.h"
#include "ZAscii.h"

namespace {

// Decimal digits at text[at, end) into *value; false without digits or
// beyond 32 bits.
bool ReadNumber(const char* text, int32_t at, int32_t end, uint32_t* value, int32_t* next) {
    uint64_t n = 0;
    int32_t i = at;
    while (i < end && ZAscii::IsDigit(text[i])) {
        n = n * 10 + uint64_t(text[i] - '0');
        if (n > 0xFFFFFFFFu) return false;
        i++;
    }
    if (i == at) return false;
    *value = uint32_t(n);
    if (next) *next = i;
    return true;
}

} // namespace

bool EMProtocol::ParseFetchFlags(const ZString& line, uint32_t* uid, bool* seen, bool* flagged) {
    if (uid) *uid = 0;
    if (seen) *seen = false;
    if (flagged) *flagged = false;
    const char* text = line.CStr();
    int32_t end = 0;
    while (end < line.Length() && text[end] != '\r' && text[end] != '\n' && text[end] != '{')
        end++;
    int32_t at = ZString::SearchData(text, end, "UID ", 4);
    if (at < 0) at = ZString::SearchData(text, end, "uid ", 4);
    uint32_t number = 0;
    if (at >= 0 && !ReadNumber(text, at + 4, end, &number, nullptr)) number = 0;
    if (seen) *seen = ZAscii::ContainsNoCase(text, end, "\\Seen");
    if (flagged) *flagged = ZAscii::ContainsNoCase(text, end, "\\Flagged");
    if (uid) *uid = number;
    return uid && number != 0;
}

ZBytes EMProtocol::ExtractBodyLiteral(const ZString& line) {
    int32_t at = 0, length = 0;
    if (!FindBodyLiteral(line, &at, &length)) return ZBytes();
    return ZBytes::FromData(line.CStr() + at, uint32_t(length));
}

bool EMProtocol::FindBodyLiteral(const ZString& line, int32_t* at, int32_t* length) {
    const char* text = line.CStr();
    int32_t size = line.Length();
    int32_t start = ZString::SearchData(text, size, "BODY[]", 6);
    if (start < 0) start = 0;
    for (int32_t open = start; open < size; open++) {
        if (text[open] != '{') continue;
        int32_t close = open + 1;
        while (close < size && text[close] != '}' && text[close] != '{')
            close++;
        if (close >= size || text[close] != '}') continue;
        uint32_t n = 0;
        int32_t next = 0;
        if (!ReadNumber(text, open + 1, close, &n, &next) || next != close) return false;
        int64_t available = int64_t(size) - (close + 1);
        if (n == 0 || int64_t(n) > available) return false;
        *at = close + 1;
        *length = int32_t(n);
        return true;
    }
    return false;
}
