// JSON document tree with a strict RFC 8259 parser and a compact writer,
// plus the one-member getters and escaping helpers that bridge handlers and
// the mail index use on whole JSON texts.
//
// A value owns its string bytes, element array or entry array; every block
// comes from ZMalloc. A value must be released with ZJsonValue::Free, which
// leaves it null. Values are plain data and are not shared between threads.
#pragma once

#include <cstdint>

class ZString;
struct ZJsonEntry;

struct ZJsonValue {
    enum Kind : int32_t {
        kNumber = 1,
        kNumberAlt = 2, // read exactly like kNumber; the parser makes kNumber
        kString = 3,
        kTrue = 4,
        kFalse = 5,
        kNull = 6,
        kArray = 7,
        kObject = 8,
    };

    // Results of Parse.
    enum Error : int {
        kOk = 0,
        kErrEnd = 1,          // text ended where a value was expected
        kErrValue = 2,        // bad literal or number, too deep, null argument
        kErrTrailing = 3,     // non-white-space after the value
        kErrOverflow = 4,     // number overflows to infinity
        kErrUnterminated = 5, // string not closed
        kErrEscape = 6,       // unknown escape letter
        kErrControl = 7,      // raw byte below 0x20 in a string
        kErrHex = 8,          // \u without four hex digits
        kErrSurrogate = 9,    // unpaired surrogate escape
        kErrArraySep = 10,    // neither ',' nor ']' after an element
        kErrKeyQuote = 11,    // object key not quoted
        kErrColon = 12,       // no ':' after a key
        kErrObjectSep = 13,   // neither ',' nor '}' after a member
        kErrMemory = 14,
    };

    static constexpr int kMaxDepth = 1024;

    union Payload {
        double number;
        char* string;
        ZJsonValue* items;
        ZJsonEntry* entries;
    };

    Payload payload{};
    uint64_t size = 0; // string bytes, element count or entry count
    int32_t kind = kNull;

    // Parses a NUL-terminated text; on error `out` is null and owns nothing.
    static int Parse(ZJsonValue* out, const char* text);
    static void Free(ZJsonValue* v);

    static int32_t Kind(const ZJsonValue* v) { return v ? v->kind : kNull; }
    static double GetNumber(const ZJsonValue* v);
    static const char* GetString(const ZJsonValue* v);
    static uint64_t StringLength(const ZJsonValue* v);
    static uint64_t ArraySize(const ZJsonValue* v);
    static const ZJsonValue* At(const ZJsonValue* v, uint64_t index);
    static uint64_t ObjectSize(const ZJsonValue* v);
    static const char* KeyAt(const ZJsonValue* v, uint64_t index);
    static uint64_t KeyLengthAt(const ZJsonValue* v, uint64_t index);
    static const ZJsonValue* ValueAt(const ZJsonValue* v, uint64_t index);
    // First member whose key has the same bytes; null when none.
    static const ZJsonValue* Find(const ZJsonValue* v, const char* key);
    // Replaces the value by a string holding a copy of the bytes; a length of
    // 2^31-1 or more, or no memory, leaves it null.
    static void SetString(ZJsonValue* v, const char* bytes, uint64_t length);
    // Compact text in a ZMalloc block (caller frees), NUL-terminated; null
    // and *length = 0 on failure.
    static char* Serialize(const ZJsonValue* v, uint64_t* length);
    // Zeroes every string value's bytes (keys are kept), for trees that held
    // passwords or tokens.
    static void WipeStrings(ZJsonValue* v);
};

struct ZJsonEntry {
    char* key; // NUL-terminated heap text
    uint64_t keyLength;
    ZJsonValue value;
};

// Operations on whole JSON texts. The key is matched by bytes among the
// members of the top-level object only. Each call parses the text again and
// wipes the tree's strings before freeing it.

// True with *member pointing into *root when the text is an object with the
// key; the caller then wipes and frees *root. False leaves *root null.
bool ZJsonFindTopKey(const char* text, const char* key, ZJsonValue* root,
                     const ZJsonValue** member);
bool ZJsonGetBool(const char* text, const char* key, bool defaultValue);
// A finite number member in [-2^63, 2^63) truncated toward zero; else the default.
int64_t ZJsonGetInt(const char* text, const char* key, int64_t defaultValue);
// A copy of a string member (embedded NULs kept); empty otherwise.
void ZJsonGetString(ZString& out, const char* text, const char* key);

// Body of a JSON string literal (no quotes) for printf-style templates:
// tab, LF, CR, quote and backslash as two-character escapes, other bytes
// below 0x20 as \u00xx (lower-case hex), everything else copied. (The
// tree writer has a form of its own, see ZJsonWrite.cpp.)
// ZJsonEscape zeroes its scratch: the texts can carry passwords.
void ZJsonEscape(ZString& out, const char* text);
void ZJsonEscapeText(ZString& out, const ZString& text);
// The same escaping of text[0, length) appended to out.
void ZJsonAppendEscaped(ZString& out, const char* text, int32_t length);
// The same into a raw buffer with room for 6 * length + 8 bytes (NULs as
// \u0000); returns the end of the output. For writers that build long JSON
// texts without a string per value.
char* ZJsonEscapeInto(char* out, const char* text, int32_t length);
