// Operations on whole JSON texts: one-member getters and string escaping
// for printf-style templates.
#include "ZAlloc.h"
#include "ZAscii.h"
#include "ZJson.h"
#include "ZString.h"

#include <cstring>

namespace {

// Argument texts can carry passwords: wipe before the tree is released.
void WipeAndFree(ZJsonValue* root) {
    ZJsonValue::WipeStrings(root);
    ZJsonValue::Free(root);
}

// Two-character escape for the bytes that have one here, else 0.
char ShortEscape(uint8_t c) {
    switch (c) {
    case '\t':
        return 't';
    case '\n':
        return 'n';
    case '\r':
        return 'r';
    case '"':
        return '"';
    case '\\':
        return '\\';
    default:
        return 0;
    }
}

// Writes the escape of one byte into out (at least 6 bytes); returns its length.
int EscapeByte(uint8_t c, char* out) {
    if (char e = ShortEscape(c)) {
        out[0] = '\\';
        out[1] = e;
        return 2;
    }
    if (c < 0x20) {
        memcpy(out, "\\u00", 4);
        ZAscii::HexEncode(&c, 1, out + 4);
        return 6;
    }
    out[0] = char(c);
    return 1;
}

uint64_t EscapedLength(uint8_t c) {
    return ShortEscape(c) ? 2 : c < 0x20 ? 6 : 1;
}

// True when one of the eight bytes is below 0x20, a quote or a backslash.
bool WordNeedsEscape(uint64_t w) {
    constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
    uint64_t quote = w ^ (kOnes * '"');
    uint64_t slash = w ^ (kOnes * '\\');
    uint64_t found = ((w - kOnes * 0x20) | (quote - kOnes) | (slash - kOnes)) & ~w & kHigh;
    return found != 0;
}

} // namespace

bool ZJsonFindTopKey(const char* text, const char* key, ZJsonValue* root,
                     const ZJsonValue** member) {
    *member = nullptr;
    if (ZJsonValue::Parse(root, text) != ZJsonValue::kOk) return false;
    *member = ZJsonValue::Find(root, key);
    if (*member) return true;
    WipeAndFree(root);
    return false;
}

bool ZJsonGetBool(const char* text, const char* key, bool defaultValue) {
    ZJsonValue root;
    const ZJsonValue* member;
    if (!ZJsonFindTopKey(text, key, &root, &member)) return defaultValue;
    bool result = defaultValue;
    if (member->kind == ZJsonValue::kTrue) result = true;
    if (member->kind == ZJsonValue::kFalse) result = false;
    WipeAndFree(&root);
    return result;
}

int64_t ZJsonGetInt(const char* text, const char* key, int64_t defaultValue) {
    ZJsonValue root;
    const ZJsonValue* member;
    if (!ZJsonFindTopKey(text, key, &root, &member)) return defaultValue;
    int64_t result = defaultValue;
    int32_t kind = member->kind;
    double d = member->payload.number;
    // -2^63 <= d < 2^63; NaN fails both comparisons.
    if ((kind == ZJsonValue::kNumber || kind == ZJsonValue::kNumberAlt) &&
        d >= -9223372036854775808.0 && d < 9223372036854775808.0)
        result = int64_t(d);
    WipeAndFree(&root);
    return result;
}

void ZJsonGetString(ZString& out, const char* text, const char* key) {
    out.Reset();
    ZJsonValue root;
    const ZJsonValue* member;
    if (!ZJsonFindTopKey(text, key, &root, &member)) return;
    if (member->kind == ZJsonValue::kString)
        out = ZString::FromData(member->payload.string, int32_t(member->size));
    WipeAndFree(&root);
}

void ZJsonEscape(ZString& out, const char* text) {
    out.Reset();
    if (!text || !*text) return;
    uint64_t total = 0;
    for (const char* s = text; *s; s++)
        total += EscapedLength(uint8_t(*s));
    if (total > 0x3FFFFFFF) return;
    auto* scratch = static_cast<char*>(ZCalloc(1, total));
    if (!scratch) return;
    char* w = scratch;
    for (const char* s = text; *s; s++)
        w += EscapeByte(uint8_t(*s), w);
    out = ZString::FromData(scratch, int32_t(total));
    explicit_bzero(scratch, total);
    ZFree(scratch);
}

char* ZJsonEscapeInto(char* out, const char* text, int32_t length) {
    int32_t i = 0;
    while (i < length) {
        // Runs of plain bytes move eight at a time; the room allows the overshoot.
        while (length - i >= 8) {
            uint64_t w;
            memcpy(&w, text + i, 8);
            if (WordNeedsEscape(w)) break;
            memcpy(out, &w, 8);
            out += 8;
            i += 8;
        }
        int32_t end = length - i >= 8 ? i + 8 : length;
        for (; i < end; i++)
            out += EscapeByte(uint8_t(text[i]), out);
    }
    return out;
}

void ZJsonEscapeText(ZString& out, const ZString& text) {
    out.Reset();
    ZJsonAppendEscaped(out, text.CStr(), text.Length());
}

void ZJsonAppendEscaped(ZString& out, const char* text, int32_t length) {
    if (!text || length <= 0) return;
    int32_t had = out.Length();
    int64_t room = int64_t(had) + int64_t(length) * 6 + 8;
    char* buffer = room <= ZStringMaxLength ? out.WritableBuffer(int32_t(room)) : nullptr;
    if (buffer) {
        out.CommitLength(int32_t(ZJsonEscapeInto(buffer + had, text, length) - buffer));
        return;
    }
    // Too long to reserve the worst case: byte by byte, runs of plain bytes whole.
    int32_t run = 0;
    for (int32_t i = 0; i < length; i++) {
        auto c = uint8_t(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.AppendData(text + run, i - run);
        char esc[6];
        out.AppendData(esc, EscapeByte(c, esc));
        run = i + 1;
    }
    out.AppendData(text + run, length - run);
}
