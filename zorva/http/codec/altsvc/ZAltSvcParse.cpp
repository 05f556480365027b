// Alt-Svc field values: "clear" or a list of alternatives with parameters.
#include "ZAltSvcCache.h"

#include "ZAscii.h"

#include <cstring>

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// A read position over n counted bytes, which need not end in a NUL. Lowering n trims the text
// from the right, as ParseAlternative does with trailing blanks.
struct Cursor {
    const char* s;
    int32_t n;
    int32_t at = 0;

    bool End() const { return at >= n; }
    // The 0 given at the end matches none of the delimiters tested for, so callers can compare
    // without checking End first.
    char Peek() const { return at < n ? s[at] : 0; }
    void SkipBlanks() {
        while (at < n && IsBlank(s[at]))
            at++;
    }
    // A double-quoted string; false when unterminated. No escapes: the
    // alt-authority and ma have no use for them.
    bool Quoted(int32_t* start, int32_t* length) {
        // The start and length reported leave out both quotes, and the position ends just after
        // the closing one. An empty string "" succeeds with length 0.
        if (Peek() != '"') return false;
        int32_t open = ++at;
        while (at < n && s[at] != '"')
            at++;
        if (at >= n) return false;
        *start = open;
        *length = at - open;
        at++;
        return true;
    }
};

// A non-empty run of decimal digits (leading zeros allowed) up to max.
bool ParseDecimal(const char* s, int32_t n, uint64_t max, uint64_t* out) {
    if (n <= 0) return false;
    uint64_t v = 0;
    for (int32_t i = 0; i < n; i++) {
        if (s[i] < '0' || s[i] > '9') return false;
        // The limit is checked after every digit, so v is at most max before the next
        // multiplication. With the limits used here, 65535 and 0xFFFFFFFF, the 64-bit value cannot
        // overflow.
        v = v * 10 + uint64_t(s[i] - '0');
        if (v > max) return false;
    }
    *out = v;
    return true;
}

bool ParsePort(const char* s, int32_t n, uint16_t* port) {
    uint64_t v = 0;
    // Port 0 is refused along with anything above 65535.
    if (!ParseDecimal(s, n, 65535, &v) || v == 0) return false;
    *port = uint16_t(v);
    return true;
}

bool ParseMa(const char* s, int32_t n, uint32_t* ma) {
    uint64_t v = 0;
    // A value too large for 32 bits, such as 4294967296, is an error and is not cut down to the
    // maximum.
    if (!ParseDecimal(s, n, 0xFFFFFFFFu, &v)) return false;
    *ma = uint32_t(v);
    return true;
}

bool ParseAuthority(Cursor& c, ZAltSvcAlternative* out) {
    int32_t start = 0, length = 0;
    if (!c.Quoted(&start, &length)) return false;
    int32_t colon = -1;
    // The last colon separates the port, since an IPv6 literal has colons of its own: "[::1]:443"
    // gives host "[::1]" and port 443. ":443" gives an empty host, and a missing port fails in
    // ParseDecimal.
    for (int32_t i = start; i < start + length; i++)
        if (c.s[i] == ':') colon = i;
    if (colon < 0 || !ParsePort(c.s + colon + 1, start + length - colon - 1, &out->port))
        return false;
    out->host = ZString::FromData(c.s + start, colon - start);
    return true;
}

// One parameter after a ";": name, and after "=" a quoted string or a token.
bool ParseParameter(Cursor& c, ZAltSvcAlternative* out) {
    c.SkipBlanks();
    int32_t nameStart = c.at;
    while (!c.End() && c.Peek() != '=' && c.Peek() != ';')
        c.at++;
    int32_t nameEnd = c.at;
    while (nameEnd > nameStart && IsBlank(c.s[nameEnd - 1]))
        nameEnd--;
    // A parameter without "=" keeps this empty value.
    int32_t valueStart = c.at, valueLength = 0;
    if (c.Peek() == '=') {
        c.at++;
        c.SkipBlanks();
        if (c.Peek() == '"') {
            if (!c.Quoted(&valueStart, &valueLength)) return false;
        } else {
            valueStart = c.at;
            while (!c.End() && !IsBlank(c.Peek()) && c.Peek() != ';')
                c.at++;
            valueLength = c.at - valueStart;
        }
    }
    // Only ma is interpreted; other parameters are stepped over. An ma that is missing its value
    // or is not a number rejects the whole alternative, and when ma is repeated the last one wins.
    if (ZAltSvcCache::TokenEquals(c.s + nameStart, nameEnd - nameStart, "ma") &&
        !ParseMa(c.s + valueStart, valueLength, &out->ma))
        return false;
    c.SkipBlanks();
    return true;
}

} // namespace

// Reads the id up to the first "=", then the quoted authority, then parameters: h3=":443"; ma=3600
// gives id "h3", an empty host, port 443 and ma 3600. From the reset of *out onwards a failure can
// leave it partly filled, so the result counts only when true is returned.
bool ZAltSvcCache::ParseAlternative(const char* text, int32_t length, ZAltSvcAlternative* out) {
    if (!text || !out || length <= 0) return false;
    Cursor c{text, length};
    c.SkipBlanks();
    while (c.n > c.at && IsBlank(c.s[c.n - 1]))
        c.n--;
    int32_t idStart = c.at;
    while (!c.End() && c.Peek() != '=')
        c.at++;
    int32_t idEnd = c.at;
    while (idEnd > idStart && IsBlank(c.s[idEnd - 1]))
        idEnd--;
    if (c.End() || idEnd == idStart) return false;
    *out = ZAltSvcAlternative();
    out->protocolId = ZString::FromData(c.s + idStart, idEnd - idStart);
    c.at++;
    c.SkipBlanks();
    if (!ParseAuthority(c, out)) return false;
    c.SkipBlanks();
    while (!c.End()) {
        // After the authority or a parameter only a ";" may follow, so stray text rejects the
        // alternative. A trailing ";" is accepted, as it reads as a parameter with an empty name.
        if (c.Peek() != ';') return false;
        c.at++;
        if (!ParseParameter(c, out)) return false;
    }
    return true;
}

int32_t ZAltSvcCache::ParseHeader(const char* value, ZAltSvcAlternative* alternatives,
                                  int32_t maximum, bool* clear) {
    if (clear) *clear = false;
    if (!value || !alternatives || maximum <= 0) return 0;
    int32_t n = ZString::StrLen(value);
    Cursor c{value, n};
    c.SkipBlanks();
    int32_t tokenStart = c.at;
    while (!c.End() && !IsBlank(c.Peek()) && c.Peek() != ',')
        c.at++;
    int32_t tokenLength = c.at - tokenStart;
    c.SkipBlanks();
    // The word counts only when nothing but blanks surrounds it. In a list such as "clear, h2=..."
    // it is an ordinary piece, which fails for want of an "=".
    if (c.End() && TokenEquals(value + tokenStart, tokenLength, "clear")) {
        if (clear) *clear = true;
        return 0;
    }
    int32_t count = 0, start = 0;
    bool quoted = false;
    // The step at i == n closes the last piece, which has no comma after it. Once maximum
    // alternatives are stored, the rest of the value is not looked at.
    for (int32_t i = 0; i <= n && count < maximum; i++) {
        if (i < n && value[i] == '"') quoted = !quoted;
        // Commas inside quotes do not split the list.
        if (i < n && (quoted || value[i] != ',')) continue;
        ZAltSvcAlternative alt;
        // Each piece is parsed into a fresh local, so an invalid or empty one is skipped without
        // leaving a trace in the caller's array or spoiling its neighbours.
        if (ParseAlternative(value + start, i - start, &alt) && !alt.protocolId.IsEmpty())
            alternatives[count++] = static_cast<ZAltSvcAlternative&&>(alt);
        start = i + 1;
    }
    return count;
}

ZString ZAltSvcCache::LowerCopy(const char* bytes, int32_t length) {
    ZString s = ZString::FromData(bytes, length);
    s.MakeLower();
    return s;
}

ZString ZAltSvcCache::PortText(uint32_t value) {
    ZString s;
    s.Printf("%u", value);
    return s;
}

bool ZAltSvcCache::TokenEquals(const char* token, int32_t length, const char* lowerLiteral) {
    // The token is a slice of a longer value with no NUL at its end, so its length is passed
    // along.
    return ZAscii::EqualNoCase(token, length, lowerLiteral, int32_t(strlen(lowerLiteral)));
}
