// Thread keys: replies and forwards of a message share its subject once
// the reply and forward prefixes of common mail programs are removed.
#include <cstring>

#include "EMMimeHeader.h"
#include "EMMimeReader.h"
#include "ZAscii.h"

namespace {

// The words of reply and forward prefixes, in any letter case: English,
// German (AW, WG), Nordic (SV, VS), French (TR), Italian (RIF), Dutch
// (Antw, Doorst), Polish (Odp), Spanish and Portuguese (RV, RES, ENC),
// Chinese. Each takes a colon, ASCII or full-width, after optional blanks
// and a count ("Re[2]:", "Re^2:").
constexpr const char* kWords[] = {
    "re",   "fwd",    "fw",  "aw", "wg",  "sv",  "vs",   "tr",   "rif",
    "antw", "doorst", "odp", "rv", "res", "enc", "回复", "答复", "转发",
};

// Marks that mail gateways put in front, dropped as they are.
constexpr const char* kGatewayTags[] = {"[外部]", "[Ext]"};

// A mailing list's tag ("[dev]") is kept, but the prefixes after it go.
constexpr int32_t kMaxListTag = 64;

constexpr char kFullWidthColon[] = "：";

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool IsTrimmed(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

int32_t SkipBlanks(const char* text, int32_t length, int32_t at) {
    while (at < length && IsBlank(text[at]))
        at++;
    return at;
}

// The end of "[digits]" or "^digits" at `at`, else `at`.
int32_t SkipCount(const char* text, int32_t length, int32_t at) {
    if (at >= length || (text[at] != '[' && text[at] != '^')) return at;
    int32_t end = at + 1;
    while (end < length && ZAscii::IsDigit(text[end]))
        end++;
    if (end == at + 1) return at;
    if (text[at] == '^') return end;
    return end < length && text[end] == ']' ? end + 1 : at;
}

int32_t WordLength(const char* text, int32_t length, const char* word) {
    int32_t n = int32_t(strlen(word));
    if (length < n) return 0;
    bool ascii = uint8_t(word[0]) < 0x80;
    bool same = ascii ? ZAscii::EqualNoCase(text, word, n) : memcmp(text, word, size_t(n)) == 0;
    // "Res" is no "Re" prefix: an ASCII word ends where its letters do.
    if (!same || (ascii && n < length && ZAscii::IsLetter(text[n]))) return 0;
    return n;
}

// The length of the reply or forward prefix at the start of the text, 0
// when none starts it.
int32_t PrefixLength(const char* text, int32_t length) {
    for (const char* word : kWords) {
        int32_t at = WordLength(text, length, word);
        if (at == 0) continue;
        at = SkipBlanks(text, length, at);
        at = SkipBlanks(text, length, SkipCount(text, length, at));
        if (at < length && text[at] == ':') return at + 1;
        int32_t wide = int32_t(sizeof kFullWidthColon) - 1;
        if (length - at >= wide && memcmp(text + at, kFullWidthColon, size_t(wide)) == 0)
            return at + wide;
    }
    return 0;
}

int32_t GatewayTagLength(const char* text, int32_t length) {
    for (const char* tag : kGatewayTags) {
        int32_t n = int32_t(strlen(tag));
        if (length >= n && memcmp(text, tag, size_t(n)) == 0) return n;
    }
    return 0;
}

// The length of a "[tag]" at the start of the text that a reply or
// forward prefix follows; 0 otherwise.
int32_t ListTagLength(const char* text, int32_t length) {
    if (length < 3 || text[0] != '[') return 0;
    int32_t end = 1;
    while (end < length && end <= kMaxListTag && text[end] != ']' && text[end] != '[' &&
           !IsTrimmed(text[end]))
        end++;
    if (end == 1 || end >= length || text[end] != ']') return 0;
    end++;
    int32_t next = SkipBlanks(text, length, end);
    return PrefixLength(text + next, length - next) > 0 ? end : 0;
}

} // namespace

namespace EMMime {

// Walks an offset instead of cutting the string per prefix, so a subject of
// many thousand "Re:" stays linear.
ZString NormalizeSubject(const char* subject) {
    ZString key;
    if (subject && subject[0]) {
        ZString decoded = DecodeRfc2047(subject);
        decoded.TrimRight();
        const char* text = decoded.CStr();
        int32_t length = decoded.Length();
        int32_t at = 0, tagAt = -1, tagLength = 0;
        for (;;) {
            while (at < length && IsTrimmed(text[at]))
                at++;
            int32_t n = PrefixLength(text + at, length - at);
            if (n == 0) n = GatewayTagLength(text + at, length - at);
            if (n == 0) {
                n = ListTagLength(text + at, length - at);
                if (n > 0 && tagAt < 0) {
                    tagAt = at;
                    tagLength = n;
                }
            }
            if (n == 0) break;
            at += n;
        }
        decoded.Mid(key, at);
        bool tagged = tagAt >= 0 && (key.Length() < tagLength ||
                                     memcmp(key.CStr(), text + tagAt, size_t(tagLength)) != 0);
        if (tagged) {
            ZString rest = key;
            key = ZString::FromData(text + tagAt, tagLength);
            if (!rest.IsEmpty()) key.AppendChar(' ');
            key.Append(rest);
        }
    }
    if (key.IsEmpty()) key = ZString::FromCString("(No Subject)");
    return key;
}

} // namespace EMMime
