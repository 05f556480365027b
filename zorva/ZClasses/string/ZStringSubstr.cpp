// Substrings: each result is a new block of exactly its length, or the
// shared empty when empty; the source may be the output itself.
#include "ZString.h"

void ZString::CopyRange(ZString& out, int32_t count, int32_t start) const {
    CopyRangeTo(out, count, start);
}

void ZString::Left(ZString& out, int32_t n) const {
    int32_t length = Length();
    CopyRange(out, n < length ? n : length, 0);
}

void ZString::Mid(ZString& out, int32_t start) const {
    int32_t length = Length();
    int32_t from = start < 0 ? 0 : (start > length ? length : start);
    CopyRange(out, length - from, from);
}

void ZString::Substr(ZString& out, int32_t start, int32_t count) const {
    int32_t length = Length();
    int32_t from = start < 0 ? 0 : (start > length ? length : start);
    int32_t taken = count < 0 ? 0 : (count > length - from ? length - from : count);
    CopyRange(out, taken, from);
}
