// Construction, assignment, appending and raw room: the block bookkeeping.
#include "ZString.h"

#include <cstring>

namespace {

char* TextOf(ZStringHeader* h) {
    return static_cast<char*>(ZStringTextOf(h));
}

ZStringHeader* NewBlock(int32_t capacity) {
    return ZStringBlockAlloc(capacity, 1, ZStringMaxLength);
}

// A block of exactly `length` bytes copied from data; null on failure.
ZStringHeader* CopyBlock(const char* data, int32_t length, int32_t capacity) {
    ZStringHeader* h = NewBlock(capacity);
    if (!h) return nullptr;
    if (length > 0) memcpy(TextOf(h), data, size_t(length));
    h->length = length;
    TextOf(h)[length] = 0;
    return h;
}

} // namespace

ZString::ZString(const ZString& source) : m_text(source.m_text) {
    ZStringBlockAddRef(Header());
}

ZString ZString::FromCString(const char* text) {
    if (!text) return ZString();
    size_t length = strlen(text);
    if (length > size_t(ZStringMaxLength)) return ZString();
    return FromData(text, int32_t(length));
}

ZString ZString::FromData(const char* data, int32_t length) {
    ZString s;
    if (!data || length < 0) return s;
    ZStringHeader* h = CopyBlock(data, length, length);
    if (h) s.m_text = TextOf(h);
    return s;
}

void ZString::Take(ZStringHeader* h) {
    ZStringHeader* old = Header();
    m_text = TextOf(h);
    ZStringBlockRelease(old);
}

bool ZString::InsideOwnBlock(const char* p) const {
    ZStringHeader* h = Header();
    if (ZStringIsSharedEmpty(h)) return false;
    return p >= m_text && p <= m_text + h->capacity;
}

void ZString::Reset() {
    Take(ZStringEmptyHeader());
}

void ZString::Clear() {
    if (Length() != 0) Reset();
}

char* ZString::DetachData() {
    char* text = m_text;
    m_text = EmptyText();
    return text;
}

void ZString::AttachData(char* text) {
    Take(text ? ZStringHeaderOf(text) : ZStringEmptyHeader());
}

ZStringHeader* ZString::AddRef() {
    ZStringBlockAddRef(Header());
    return Header();
}

void ZString::Swap(ZString& other) {
    char* t = m_text;
    m_text = other.m_text;
    other.m_text = t;
}

char ZString::CharAt(int32_t index) const {
    return index >= 0 && index < Length() ? m_text[index] : 0;
}

int32_t ZString::StrLen(const char* text) {
    return text ? int32_t(strlen(text)) : 0;
}

ZString& ZString::operator=(ZString&& other) noexcept {
    if (this != &other) {
        Reset();
        Swap(other);
    }
    return *this;
}

ZString& ZString::Assign(const ZString& other) {
    if (m_text == other.m_text) return *this;
    ZStringHeader* h = Header();
    if (!other.IsNull()) {
        ZStringBlockAddRef(other.Header());
        Take(other.Header());
    } else if (ZStringBlockIsUnique(h)) {
        h->length = 0;
        m_text[0] = 0;
    } else {
        ZStringHeader* empty = NewBlock(0);
        Take(empty ? empty : ZStringEmptyHeader());
    }
    return *this;
}

void ZString::AssignCString(const char* text) {
    if (!text) {
        Reset();
        return;
    }
    size_t measured = strlen(text);
    if (measured > size_t(ZStringMaxLength)) {
        Reset();
        return;
    }
    int32_t length = int32_t(measured);
    ZStringHeader* h = Header();
    if (InsideOwnBlock(text)) {
        // Copy out before the own block can change; on failure keep the text.
        ZStringHeader* copy = CopyBlock(text, length, length);
        if (copy) Take(copy);
        return;
    }
    if (ZStringBlockIsUnique(h) && h->capacity >= length) {
        memcpy(m_text, text, measured);
        h->length = length;
        m_text[length] = 0;
        return;
    }
    ZStringHeader* fresh = CopyBlock(text, length, length);
    Take(fresh ? fresh : ZStringEmptyHeader());
}

void ZString::AppendCString(const char* text) {
    if (!text) return;
    size_t length = strlen(text);
    if (length > size_t(ZStringMaxLength)) return;
    AppendRaw(int32_t(length), text);
}

void ZString::AppendRaw(int32_t count, const char* bytes) {
    if (count <= 0 || !bytes) return;
    ZStringHeader* h = Header();
    int32_t length = h->length;
    int64_t total = int64_t(length) + count;
    if (length < 0 || total > ZStringMaxLength) return;
    if (ZStringBlockRefs(h) <= 1 && h->capacity - length >= count) {
        memmove(m_text + length, bytes, size_t(count));
        h->length = int32_t(total);
        m_text[total] = 0;
        return;
    }
    int32_t capacity = ZStringGrowCapacity(int32_t(total), ZStringMaxLength);
    ZStringHeader* fresh = NewBlock(capacity);
    if (!fresh && capacity > total) fresh = NewBlock(int32_t(total));
    if (!fresh) return;
    char* text = TextOf(fresh);
    memcpy(text, m_text, size_t(length));
    memcpy(text + length, bytes, size_t(count));
    fresh->length = int32_t(total);
    text[total] = 0;
    Take(fresh); // only now: the bytes may have come from the old block
}

bool ZString::Concat(ZString& out, int32_t leftLength, const char* left, int32_t rightLength,
                     const char* right) {
    if (leftLength < 0 || rightLength < 0) return false;
    int64_t total = int64_t(leftLength) + rightLength;
    if (total > ZStringMaxLength) return false;
    if (total == 0) return true;
    int32_t capacity = ZStringGrowCapacity(int32_t(total), ZStringMaxLength);
    ZStringHeader* h = NewBlock(capacity);
    if (!h && capacity > total) h = NewBlock(int32_t(total));
    if (!h) return false;
    char* text = TextOf(h);
    if (leftLength) memcpy(text, left, size_t(leftLength));
    if (rightLength) memcpy(text + leftLength, right, size_t(rightLength));
    h->length = int32_t(total);
    text[total] = 0;
    out.Take(h);
    return true;
}

ZString operator+(const ZString& left, const ZString& right) {
    ZString out;
    ZString::Concat(out, left.Length(), left.CStr(), right.Length(), right.CStr());
    return out;
}

ZString operator+(const ZString& left, const char* right) {
    ZString out;
    ZString::Concat(out, left.Length(), left.CStr(), ZString::StrLen(right), right);
    return out;
}

void ZString::Reserve(int32_t capacity) {
    if (capacity < 0 || capacity > ZStringMaxLength) return;
    ZStringHeader* h = Header();
    if (ZStringBlockIsUnique(h) && h->capacity >= capacity) return;
    int32_t length = h->length;
    ZStringHeader* fresh = CopyBlock(m_text, length, capacity > length ? capacity : length);
    if (fresh) Take(fresh);
}

char* ZString::WritableBuffer(int32_t minCapacity) {
    if (minCapacity < 0 || minCapacity > ZStringMaxLength) return nullptr;
    ZStringHeader* h = Header();
    if (ZStringBlockIsUnique(h) && h->capacity >= minCapacity) return m_text;
    int32_t length = h->length;
    ZStringHeader* fresh = CopyBlock(m_text, length, minCapacity > length ? minCapacity : length);
    if (!fresh) return nullptr;
    Take(fresh);
    return m_text;
}

char* ZString::ResizeBuffer(int32_t n) {
    if (n < 0 || (n == 0 && IsNull())) return nullptr;
    char* p = WritableBuffer(n);
    if (!p) return nullptr;
    Header()->length = n;
    p[n] = 0;
    return p;
}

void ZString::CommitLength(int32_t n) {
    if (IsNull() || !MakeUnique()) return;
    ZStringHeader* h = Header();
    if (n == -1) n = int32_t(strnlen(m_text, size_t(h->capacity)));
    if (n < 0) n = 0;
    if (n > h->capacity) n = h->capacity;
    h->length = n;
    m_text[n] = 0;
}

bool ZString::ReuseOrAlloc(int32_t n) {
    if (n < 0 || n > ZStringMaxLength) return false;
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

bool ZString::Alloc(int32_t n) {
    ZStringHeader* h = NewBlock(n);
    if (!h) return false;
    h->length = n;
    TextOf(h)[n] = 0;
    m_text = TextOf(h);
    return true;
}

bool ZString::MakeUnique() {
    ZStringHeader* h = Header();
    if (ZStringBlockIsUnique(h)) return true;
    ZStringHeader* fresh = CopyBlock(m_text, h->length, h->length);
    if (!fresh) return false;
    Take(fresh);
    return true;
}
