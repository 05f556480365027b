#include "ZWString.h"
#include "ZStringUnits.h"

#include <cstring>

namespace {

using Units = ZStringUnits<uint16_t>;

} // namespace

ZWString::ZWString(const ZWString& source) : m_text(source.m_text) {
    ZStringBlockAddRef(Header());
}

ZWString& ZWString::operator=(const ZWString& other) {
    if (m_text != other.m_text) {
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
    if (!data || length < 0) return s;
    ZStringHeader* h = Units::CopyBlock(data, length, length);
    if (h) s.m_text = Units::TextOf(h);
    return s;
}

void ZWString::Take(ZStringHeader* h) {
    Units::Take(m_text, h);
}

bool ZWString::InsideOwnBlock(const uint16_t* p) const {
    return Units::InsideOwnBlock(m_text, p);
}

void ZWString::Reset() {
    Take(ZStringEmptyHeader());
}

uint16_t* ZWString::DetachData() {
    uint16_t* text = m_text;
    m_text = EmptyText();
    return text;
}

void ZWString::AttachData(uint16_t* text) {
    Take(text ? ZStringHeaderOf(text) : ZStringEmptyHeader());
}

void ZWString::Swap(ZWString& other) {
    uint16_t* t = m_text;
    m_text = other.m_text;
    other.m_text = t;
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
    return *a < *text ? -1 : (*a > *text ? 1 : 0);
}

void ZWString::CopyRange(ZWString& out, int32_t count, int32_t start) const {
    if (count <= 0) {
        out.Reset();
        return;
    }
    ZWString result = FromData(m_text + start, count);
    out.Swap(result);
}

void ZWString::Right(ZWString& out, int32_t n) const {
    int32_t length = Length();
    int32_t count = n < 0 ? 0 : (n > length ? length : n);
    CopyRange(out, count, length - count);
}

uint16_t* ZWString::WritableBuffer(int32_t minCapacity) {
    return Units::WritableBuffer(m_text, minCapacity);
}

uint16_t* ZWString::ResizeBuffer(int32_t n) {
    return Units::ResizeBuffer(m_text, n);
}

void ZWString::CommitLength(int32_t n) {
    Units::CommitLength(m_text, n);
}

bool ZWString::ReuseOrAlloc(int32_t n) {
    return Units::ReuseOrAlloc(m_text, n);
}

bool ZWString::Alloc(int32_t n) {
    return Units::Alloc(m_text, n);
}

bool ZWString::MakeUnique() {
    return Units::MakeUnique(m_text);
}
