// ZWString: the UTF-16 twin of ZString (same header and copy-on-write rules,
// lengths in 16-bit units, at most ZWStringMaxLength). It exists for calls
// that take wide text; it has no search, trim, case or formatting.
#pragma once

#include <cstdint>

#include "ZStringBlock.h"

class ZString;

class ZWString {
public:
    ZWString() : m_text(EmptyText()) {}
    ZWString(const ZWString& source);
    ZWString(ZWString&& source) noexcept : m_text(source.m_text) { source.m_text = EmptyText(); }
    ~ZWString() { ZStringBlockRelease(Header()); }
    ZWString& operator=(const ZWString& other);
    ZWString& operator=(ZWString&& other) noexcept;

    // Null -> shared empty; otherwise a block of exactly the units up to the 0.
    static ZWString FromWCString(const char16_t* text);
    static ZWString FromData(const char16_t* data, int32_t length);
    static int32_t WcsLen(const char16_t* text);

    void Reset();
    char16_t* DetachData();
    void AttachData(char16_t* text);
    void Swap(ZWString& other);

    const char16_t* CStr() const { return m_text; }
    int32_t Length() const { return Header()->length; }
    bool IsEmpty() const { return Header()->length == 0; }
    bool IsNull() const { return ZStringIsSharedEmpty(Header()); }
    ZStringHeader* Header() const { return ZStringHeaderOf(m_text); }

    // Null -> shared empty; "" onto the shared empty gives an allocated block.
    void AssignWCString(const char16_t* text);
    void SetWCString(const char16_t* text) { AssignWCString(text); }
    void AppendWCString(const char16_t* text);
    void AppendRaw(int32_t count, const char16_t* units);
    // Unit-wise comparison as -1, 0, 1; null compares as "".
    int32_t Compare(const char16_t* text) const;
    // The last min(max(n, 0), length) units.
    void Right(ZWString& out, int32_t n) const;
    void CopyRange(ZWString& out, int32_t count, int32_t start) const;

    char16_t* WritableBuffer(int32_t minCapacity);
    char16_t* ResizeBuffer(int32_t n);
    void CommitLength(int32_t n = -1);
    bool ReuseOrAlloc(int32_t n);
    bool Alloc(int32_t n);
    bool MakeUnique();

    // UTF-8 (unpaired surrogates become U+FFFD); stops at a 0 unit.
    void ToUtf8(ZString& out) const;
    // From UTF-8 (ill-formed subparts become U+FFFD); stops at a NUL byte.
    static void FromUtf8(ZWString& out, const char* text, int32_t len);

private:
    static char16_t* EmptyText() {
        return static_cast<char16_t*>(ZStringTextOf(ZStringEmptyHeader()));
    }
    void Take(ZStringHeader* h);
    bool InsideOwnBlock(const char16_t* p) const;
    char16_t* m_text;
};
