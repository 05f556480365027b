// ZWString: the UTF-16 twin of ZString (same header and copy-on-write rules,
// lengths in 16-bit units, at most ZWStringMaxLength). It exists for calls
// that take wide text; it has no search, trim, case or formatting.
#pragma once

#include <cstdint>

#include "ZStringBlock.h"

class ZString;

// Text access, release and the raw buffers come from ZStringHolder.
class ZWString : public ZStringHolder<uint16_t> {
public:
    ZWString() = default;
    ZWString(const ZWString& source);
    ZWString(ZWString&& source) noexcept : ZStringHolder(source.m_text) {
        source.m_text = EmptyText();
    }
    ZWString& operator=(const ZWString& other);
    ZWString& operator=(ZWString&& other) noexcept;

    // Null -> shared empty; otherwise a block of exactly the units up to the 0.
    static ZWString FromWCString(const uint16_t* text);
    static ZWString FromData(const uint16_t* data, int32_t length);
    static int32_t WcsLen(const uint16_t* text);

    void Swap(ZWString& other);

    // Null -> shared empty; "" onto the shared empty gives an allocated block.
    void AssignWCString(const uint16_t* text);
    void SetWCString(const uint16_t* text) { AssignWCString(text); }
    void AppendWCString(const uint16_t* text);
    void AppendRaw(int32_t count, const uint16_t* units);
    // Unit-wise comparison as -1, 0, 1; null compares as "".
    int32_t Compare(const uint16_t* text) const;
    // The last min(max(n, 0), length) units.
    void Right(ZWString& out, int32_t n) const;
    void CopyRange(ZWString& out, int32_t count, int32_t start) const;

    // From UTF-8 up to the first NUL (ill-formed sequences become U+FFFD);
    // "" or a failure gives the shared empty.
    static ZWString FromUtf8(const char* text, int32_t length);
    // UTF-8 up to the first 0 unit (unpaired surrogates become U+FFFD).
    void ToUtf8(ZString& out) const;
};
