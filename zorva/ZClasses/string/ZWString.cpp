#include "ZWString.h"

#include <cstring>

namespace {

uint16_t* TextOf(ZStringHeader* h) {
    return static_cast<uint16_t*>(ZStringTextOf(h));
}

ZStringHeader* NewBlock(int32_t capacity) {
    return ZStringBlockAlloc(capacity, 2, ZWStringMaxLength);
}

ZStringHeader* CopyBlock(const uint16_t* data, int32_t length, int32_t capacity) {
    ZStringHeader* h = NewBlock(capacity);
    if (!h) return nullptr;
    if (length > 0) memcpy(TextOf(h), data, size_t(length) * 2);
    h->length = length;
    TextOf(h)[length] = 0;
    return h;
}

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
    ZStringHeader* h = CopyBlock(data, length, length);
    if (h) s.m_text = TextOf(h);
    return s;
}

void ZWString::Take(ZStringHeader* h) {
    ZStringHeader* old = Header();
    m_text = TextOf(h);
    ZStringBlockRelease(old);
}

bool ZWString::InsideOwnBlock(const uint16_t* p) const {
    ZStringHeader* h = Header();
    return !ZStringIsSharedEmpty(h) && p >= m_text && p <= m_text + h->capacity;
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
    ZStringHeader* h = Header();
    if (InsideOwnBlock(text)) {
        ZStringHeader* copy = CopyBlock(text, length, length);
        if (copy) Take(copy);
        return;
    }
    if (ZStringBlockIsUnique(h) && h->capacity >= length) {
        memcpy(m_text, text, size_t(length) * 2);
        h->length = length;
        m_text[length] = 0;
        return;
    }
    ZStringHeader* fresh = CopyBlock(text, length, length);
    Take(fresh ? fresh : ZStringEmptyHeader());
}

void ZWString::AppendWCString(const uint16_t* text) {
    if (text) AppendRaw(WcsLen(text), text);
}

void ZWString::AppendRaw(int32_t count, const uint16_t* units) {
    if (count <= 0 || !units) return;
    ZStringHeader* h = Header();
    int32_t length = h->length;
    int64_t total = int64_t(length) + count;
    if (length < 0 || total > ZWStringMaxLength) return;
    if (ZStringBlockRefs(h) <= 1 && h->capacity - length >= count) {
        memmove(m_text + length, units, size_t(count) * 2);
        h->length = int32_t(total);
        m_text[total] = 0;
        return;
    }
    int32_t capacity = ZStringGrowCapacity(int32_t(total), ZWStringMaxLength);
    ZStringHeader* fresh = NewBlock(capacity);
    if (!fresh && capacity > total) fresh = NewBlock(int32_t(total));
    if (!fresh) return;
    uint16_t* text = TextOf(fresh);
    memcpy(text, m_text, size_t(length) * 2);
    memcpy(text + length, units, size_t(count) * 2);
    fresh->length = int32_t(total);
    text[total] = 0;
    Take(fresh);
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
    if (minCapacity < 0 || minCapacity > ZWStringMaxLength) return nullptr;
    ZStringHeader* h = Header();
    if (ZStringBlockIsUnique(h) && h->capacity >= minCapacity) return m_text;
    int32_t length = h->length;
    ZStringHeader* fresh = CopyBlock(m_text, length, minCapacity > length ? minCapacity : length);
    if (!fresh) return nullptr;
    Take(fresh);
    return m_text;
}

uint16_t* ZWString::ResizeBuffer(int32_t n) {
    if (n < 0 || (n == 0 && IsNull())) return nullptr;
    uint16_t* p = WritableBuffer(n);
    if (!p) return nullptr;
    Header()->length = n;
    p[n] = 0;
    return p;
}

void ZWString::CommitLength(int32_t n) {
    if (IsNull() || !MakeUnique()) return;
    ZStringHeader* h = Header();
    if (n == -1) {
        n = 0;
        while (n < h->capacity && m_text[n])
            n++;
    }
    if (n < 0) n = 0;
    if (n > h->capacity) n = h->capacity;
    h->length = n;
    m_text[n] = 0;
}

bool ZWString::ReuseOrAlloc(int32_t n) {
    if (n < 0 || n > ZWStringMaxLength) return false;
    ZStringHeader* h = Header();
    if (!(ZStringBlockIsUnique(h) && h->capacity >= n)) {
        Reset();
        if (!Alloc(n)) return false;
        h = Header();
    }
    h->length = n;
    m_text[n] = 0;
    return true;
}

bool ZWString::Alloc(int32_t n) {
    ZStringHeader* h = NewBlock(n);
    if (!h) return false;
    h->length = n;
    TextOf(h)[n] = 0;
    m_text = TextOf(h);
    return true;
}

bool ZWString::MakeUnique() {
    ZStringHeader* h = Header();
    if (ZStringBlockIsUnique(h)) return true;
    ZStringHeader* fresh = CopyBlock(m_text, h->length, h->length);
    if (!fresh) return false;
    Take(fresh);
    return true;
}
