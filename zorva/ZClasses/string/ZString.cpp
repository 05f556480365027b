// Construction, assignment, appending and raw room: the block bookkeeping.
#include "ZString.h"
#include "ZStringUnits.h"

#include <cstring>

namespace {

using Units = ZStringUnits<char>;

} // namespace

// The base copies only the pointer; the added reference then accounts for this second holder.
ZString::ZString(const ZString& source) : ZStringHolder(source.m_text) {
    ZStringBlockAddRef(Header());
}

// Text beyond ZStringMaxLength is not cut but gives the shared empty. The check runs on size_t,
// before the length is narrowed to int32_t.
ZString ZString::FromCString(const char* text) {
    if (!text) return ZString();
    size_t length = strlen(text);
    if (length > size_t(ZStringMaxLength)) return ZString();
    return FromData(text, int32_t(length));
}

ZString ZString::FromData(const char* data, int32_t length) {
    ZString s;
    s.TakeCopy(data, length);
    return s;
}

// A string already of length 0 keeps its block and any room in it.
void ZString::Clear() {
    if (Length() != 0) Reset();
}

ZStringHeader* ZString::AddRef() {
    ZStringBlockAddRef(Header());
    return Header();
}

void ZString::Swap(ZString& other) {
    SwapText(other);
}

// A NUL byte inside the text also reads as 0, so the result alone does not tell whether index was
// in range.
char ZString::CharAt(int32_t index) const {
    return index >= 0 && index < Length() ? m_text[index] : 0;
}

int32_t ZString::StrLen(const char* text) {
    return text ? int32_t(strlen(text)) : 0;
}

// Resetting first means the swap leaves other as the shared empty. Without the self check, a
// self-move would lose the text.
ZString& ZString::operator=(ZString&& other) noexcept {
    if (this != &other) {
        Reset();
        Swap(other);
    }
    return *this;
}

ZString& ZString::Assign(const ZString& other) {
    // Covers self-assignment and two strings that already share a block.
    if (m_text == other.m_text) return *this;
    ZStringHeader* h = Header();
    if (!other.IsNull()) {
        ZStringBlockAddRef(other.Header());
        Take(other.Header());
    } else if (ZStringBlockIsUnique(h)) {
        h->length = 0;
        m_text[0] = 0;
    } else {
        // If even the empty block cannot be allocated, the string falls back to the shared empty.
        ZStringHeader* empty = Units::NewBlock(0);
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
    // Too long a text empties the string here, while AppendCString leaves it unchanged.
    if (measured > size_t(ZStringMaxLength)) {
        Reset();
        return;
    }
    Units::Assign(m_text, text, int32_t(measured));
}

void ZString::AppendCString(const char* text) {
    if (!text) return;
    size_t length = strlen(text);
    if (length > size_t(ZStringMaxLength)) return;
    AppendRaw(int32_t(length), text);
}

void ZString::AppendRaw(int32_t count, const char* bytes) {
    Units::Append(m_text, count, bytes);
}

bool ZString::Concat(ZString& out, int32_t leftLength, const char* left, int32_t rightLength,
                     const char* right) {
    if (leftLength < 0 || rightLength < 0) return false;
    // Added in 64 bits, since two valid int32_t lengths can sum past the int32_t range.
    int64_t total = int64_t(leftLength) + rightLength;
    if (total > ZStringMaxLength) return false;
    if (total == 0) return true;
    int32_t capacity = ZStringGrowCapacity(int32_t(total), ZStringMaxLength);
    ZStringHeader* h = Units::NewBlock(capacity);
    // The grown capacity is only a convenience for later appends, so when that allocation fails
    // the exact size is tried.
    if (!h && capacity > total) h = Units::NewBlock(int32_t(total));
    if (!h) return false;
    char* text = Units::TextOf(h);
    // A side of length 0 is skipped, so its pointer may be null, as when operator+ is given a null
    // C string.
    if (leftLength) memcpy(text, left, size_t(leftLength));
    if (rightLength) memcpy(text + leftLength, right, size_t(rightLength));
    h->length = int32_t(total);
    text[total] = 0;
    // out changes only once the block is complete, so each failure above leaves it untouched.
    out.Take(h);
    return true;
}

// The result of Concat is dropped: when it fails, the sum is the shared empty, not the left text.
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
    // A shared block is copied even if it is large enough, because the reserved room must belong
    // to this string alone.
    if (ZStringBlockIsUnique(h) && h->capacity >= capacity) return;
    int32_t length = h->length;
    // A request below the length never cuts text: Reserve(4) on a shared 10-byte string copies
    // with capacity 10. If the copy fails, the string stays as it was.
    ZStringHeader* fresh = Units::CopyBlock(m_text, length, capacity > length ? capacity : length);
    if (fresh) Take(fresh);
}
