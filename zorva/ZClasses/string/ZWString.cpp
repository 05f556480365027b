/*
 * Builds, assigns, appends, compares and slices 16-bit text held in reference-counted blocks.
 * Copies share a block by raising its count, while edits go through Units, which writes in place
 * only when no other holder shares the block.
 */
#include "ZWString.h"
#include "ZStringUnits.h"

#include <cstring>

namespace {

using Units = ZStringUnits<uint16_t>;

} // namespace

ZWString::ZWString(const ZWString& source) : ZStringHolder(source.m_text) {
    ZStringBlockAddRef(Header());
}

ZWString& ZWString::operator=(const ZWString& other) {
    if (m_text != other.m_text) {
        // The new reference is taken before Take releases the old block.
        ZStringBlockAddRef(other.Header());
        Take(other.Header());
    }
    return *this;
}

ZWString& ZWString::operator=(ZWString&& other) noexcept {
    if (this != &other) {
        Reset();
        Swap(other);
    }
    return *this;
}

int32_t ZWString::WcsLen(const uint16_t* text) {
    if (!text) return 0;
    int64_t n = 0;
    // Over-long text stops at ZWStringMaxLength + 1, a length that AssignWCString and
    // Units::Append both refuse.
    while (text[n] && n <= ZWStringMaxLength)
        n++;
    return int32_t(n);
}

ZWString ZWString::FromWCString(const uint16_t* text) {
    if (!text) return ZWString();
    return FromData(text, WcsLen(text));
}

ZWString ZWString::FromData(const uint16_t* data, int32_t length) {
    ZWString s;
    s.TakeCopy(data, length);
    return s;
}

void ZWString::Swap(ZWString& other) {
    SwapText(other);
}

void ZWString::AssignWCString(const uint16_t* text) {
    if (!text) {
        Reset();
        return;
    }
    int32_t length = WcsLen(text);
    if (length > ZWStringMaxLength) {
        Reset();
        return;
    }
    Units::Assign(m_text, text, length);
}

void ZWString::AppendWCString(const uint16_t* text) {
    if (text) AppendRaw(WcsLen(text), text);
}

void ZWString::AppendRaw(int32_t count, const uint16_t* units) {
    Units::Append(m_text, count, units);
}

int32_t ZWString::Compare(const uint16_t* text) const {
    if (!text) return m_text[0] ? 1 : 0;
    const uint16_t* a = m_text;
    while (*a && *a == *text) {
        a++;
        text++;
    }
    // Order is by unit, not code point: U+10000 starts with 0xD800 and so sorts before U+FF21.
    return *a < *text ? -1 : (*a > *text ? 1 : 0);
}

void ZWString::CopyRange(ZWString& out, int32_t count, int32_t start) const {
    CopyRangeTo(out, count, start);
}

void ZWString::Right(ZWString& out, int32_t n) const {
    int32_t length = Length();
    // With length 3, n = 5 copies 3 units from 0, and n = -1 copies none from 3.
    int32_t count = n < 0 ? 0 : (n > length ? length : n);
    CopyRange(out, count, length - count);
}
