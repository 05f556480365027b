// ZString: UTF-8 text behind one pointer to NUL-terminated bytes, with a
// counted header in front (ZStringBlock.h). Copies share the block; every
// change first makes it unique (copy-on-write). The default, cleared and
// failed strings are the shared empty (IsNull); a string built from "" is an
// allocated empty block. Text may hold NUL bytes: Length() gives its extent,
// and the C-string based operations stop at the first NUL, as noted.
//
// Out of memory never ends the process: constructors and substrings give
// the shared empty, appends leave the string unchanged, the operations with
// a result report failure. Lengths are at most ZStringMaxLength bytes.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "ZPrintf.h"
#include "ZStringBlock.h"

class ZWString;

// A non-owning {text, length} pair, e.g. a literal and its length.
struct ZStringView {
    const char* text;
    int32_t length;
};

// Text access, release and the raw buffers come from ZStringHolder.
class ZString : public ZStringHolder<char> {
public:
    // --- Construction, release, raw access
    ZString() = default;
    ZString(const ZString& source); // shares the block
    ZString(ZString&& source) noexcept : ZStringHolder(source.m_text) {
        source.m_text = EmptyText();
    }

    // Null -> shared empty; otherwise a block of exactly strlen(text) bytes.
    static ZString FromCString(const char* text);
    // Null or negative length -> shared empty; otherwise exactly `length` bytes.
    static ZString FromData(const char* data, int32_t length);

    // Becomes the shared empty unless already of length 0.
    void Clear();
    // Adds a reference for a raw pointer kept elsewhere (not on the shared empty).
    ZStringHeader* AddRef();
    void Swap(ZString& other);

    // The byte at index; 0 outside the text.
    char CharAt(int32_t index) const;
    static int32_t StrLen(const char* text);

    // --- Assignment
    ZString& operator=(const ZString& other) { return Assign(other); }
    ZString& operator=(ZString&& other) noexcept;
    // Shares the other's block. Assigning the shared empty keeps a unique
    // block's room (length 0) and gives a shared one an allocated empty block.
    ZString& Assign(const ZString& other);
    // Null -> shared empty. Text inside the own block is copied first.
    // When memory fails the string is left as the shared empty.
    void AssignCString(const char* text);
    void SetCString(const char* text) { AssignCString(text); }

    // --- Appending; the bytes may lie inside the string itself
    void AppendRaw(int32_t count, const char* bytes);
    void Append(const ZString& other) { AppendRaw(other.Length(), other.m_text); }
    void AppendChar(char c) { AppendRaw(1, &c); }
    void AppendCString(const char* text);
    void AppendData(const char* data, int32_t count) { AppendRaw(count, data); }
    // out (a fresh empty string) receives left then right. False for a
    // negative length or a total beyond ZStringMaxLength; a total of 0
    // succeeds with out untouched.
    static bool Concat(ZString& out, int32_t leftLength, const char* left, int32_t rightLength,
                       const char* right);

    // --- Room (see ZStringHolder for the raw buffers)
    void Reserve(int32_t capacity);

    // --- Comparison and search (bytes; ASCII-only case folding)
    bool Equals(const ZString& other) const;
    bool operator==(const ZString& other) const { return Equals(other); }
    // strcmp of the C texts as -1, 0, 1; null compares as "".
    int32_t Compare(const char* text) const;
    int32_t CompareNoCase(const char* text) const;
    bool EndsWith(ZStringView suffix) const;
    // strchr/strrchr over the C text; -1 when absent.
    int32_t FindChar(char c) const;
    int32_t FindCharFrom(char c, int32_t start) const;
    int32_t FindLastChar(char c) const;
    // Needle search over the C text (up to the first NUL); -1 when absent.
    int32_t Find(const char* needle) const;
    int32_t FindFrom(const char* needle, int32_t start) const;
    // First index of needle in haystack (binary safe); 0 for an empty
    // needle, -1 when absent.
    static int32_t SearchData(const char* haystack, int32_t length, const char* needle,
                              int32_t needleLength);
    // Two-way search: linear time, constant space.
    static int32_t SearchDataTwoWay(const char* haystack, int32_t length, const char* needle,
                                    int32_t needleLength);

    // --- Editing in place
    // Replaces every occurrence (also after embedded NULs); returns the
    // count, or -1 with the text unchanged. Null replacement means "".
    int32_t Replace(const char* find, const char* replacement);
    int32_t ReplaceChar(char from, char to);
    // ASCII white space (9-13, 32) off both ends.
    void Trim();
    void TrimLeft();
    void TrimRight();
    void MakeLower();
    void MakeUpper();

    // --- Substrings; an empty result is the shared empty. out may be *this.
    void Left(ZString& out, int32_t n) const;
    void Mid(ZString& out, int32_t start) const;
    void Substr(ZString& out, int32_t start, int32_t count) const;
    void CopyRange(ZString& out, int32_t count, int32_t start) const;

    // --- Formatting with the printf engine (ZPrintf.h)
    // A new string of capacity = length; failure or "" gives the shared empty.
    static ZString& Format(ZString& out, const char* format, ...) ZPRINTF_CHECK(2, 3);
    static ZString& FormatV(ZString& out, const char* format, va_list args);
    // Replaces the text; returns its length, or -1 with the text unchanged.
    // Arguments may point into the string's own text.
    int32_t Printf(const char* format, ...) ZPRINTF_CHECK(2, 3);
    int32_t PrintfV(const char* format, va_list args);

    // --- Secrets: zero the text before it is dropped (see ZStringSecure.cpp)
    void SecureClear();

    // --- UTF-16 up to the first NUL (ill-formed UTF-8 becomes U+FFFD)
    void ToWide(ZWString& out) const;
};

ZString operator+(const ZString& left, const ZString& right);
ZString operator+(const ZString& left, const char* right);
