/*
 * Stores big-endian magnitudes in single heap blocks and measures and compares them. SetBytes
 * builds a block, Clear wipes and frees it, and the readers go through Significant, so leading
 * zeros don't affect bit lengths or comparisons.
 */
#include "ZBigNum.h"

#include "ZAlloc.h"
#include "ZSecureZero.h"

#include <cstring>

namespace {

constexpr int kHeaderWords = 3;
constexpr uint64_t kHeaderBytes = kHeaderWords * sizeof(int32_t);

// Clear sizes its wipe by this word, so it must match the magnitude bytes allocated.
int32_t Capacity(const ZBigNum* n) {
    return n->block ? n->block[2] : 0;
}

// Magnitude from its first non-zero byte; a zero value gives length 0.
void Significant(const ZBigNum* n, const uint8_t** data, int32_t* length) {
    const uint8_t* p = n ? n->magnitude : nullptr;
    int32_t len = n && n->block ? n->block[1] : 0;
    while (len > 0 && *p == 0) {
        ++p;
        --len;
    }
    *data = p;
    *length = len;
}

} // namespace

bool ZBigNum::SetBytes(ZBigNum* number, const uint8_t* bytes, int32_t length) {
    if (!number || !bytes || length < 1 || length > kMaxBytes) return false;
    int32_t skip = 0;
    // Stopping at length - 1 keeps one byte for a zero value: 00 00 becomes 00, and 00 01 02
    // becomes 01 02.
    while (skip < length - 1 && bytes[skip] == 0)
        ++skip;
    const int32_t len = length - skip;
    auto* block = static_cast<int32_t*>(ZMalloc(kHeaderBytes + uint64_t(len)));
    if (!block) return false;
    block[0] = 0;
    block[1] = len;
    block[2] = len;
    auto* magnitude = reinterpret_cast<uint8_t*>(block + kHeaderWords);
    memcpy(magnitude, bytes + skip, size_t(len));
    // The old block goes only after the copy, so `bytes` may point into this number's own
    // magnitude, and a failed allocation leaves the old value intact.
    Clear(number);
    number->block = block;
    number->magnitude = magnitude;
    return true;
}

void ZBigNum::Clear(ZBigNum* number) {
    if (!number || !number->block) return;
    ZSecureZero(number->block, kHeaderBytes + uint64_t(Capacity(number)));
    ZFree(number->block);
    number->block = nullptr;
    number->magnitude = nullptr;
}

bool ZBigNum::IsEmpty(const ZBigNum* number) {
    return !number || !number->block;
}

// A stored zero has length 1 here, while BitLength gives 0 for it.
int32_t ZBigNum::ByteLength(const ZBigNum* number) {
    return IsEmpty(number) ? 0 : number->block[1];
}

int32_t ZBigNum::SignFlag(const ZBigNum* number) {
    return IsEmpty(number) ? 0 : number->block[0];
}

int32_t ZBigNum::BitLength(const ZBigNum* number) {
    const uint8_t* p;
    int32_t len;
    Significant(number, &p, &len);
    if (len == 0) return 0;
    int32_t top = 0;
    for (unsigned v = p[0]; v; v >>= 1)
        ++top;
    // Bytes 01 00 give (2 - 1) * 8 + 1 = 9 bits.
    return (len - 1) * 8 + top;
}

// The returned pointer leads into the number's own block and is valid only until the next Clear or
// successful SetBytes.
bool ZBigNum::GetMagnitude(const ZBigNum* number, const uint8_t** data, int32_t* length) {
    if (IsEmpty(number) || SignFlag(number) != 0 || !data || !length) return false;
    const uint8_t* p;
    int32_t len;
    Significant(number, &p, &len);
    if (len == 0) return false;
    *data = p;
    *length = len;
    return true;
}

int ZBigNum::CompareMagnitude(const ZBigNum* a, const ZBigNum* b) {
    const uint8_t *pa, *pb;
    int32_t la, lb;
    Significant(a, &pa, &la);
    Significant(b, &pb, &lb);
    // With leading zeros gone, the longer magnitude is the larger one, and memcmp is needed only
    // for equal lengths.
    if (la != lb) return la < lb ? -1 : 1;
    // The zero-length guard keeps memcmp away from the null pointers of empty numbers.
    const int c = la ? memcmp(pa, pb, size_t(la)) : 0;
    return (c > 0) - (c < 0);
}

int ZBigNum::Compare(const ZBigNum* a, const ZBigNum* b) {
    const uint8_t* p;
    int32_t la, lb;
    Significant(a, &p, &la);
    Significant(b, &p, &lb);
    // A zero never counts as negative, whatever its sign word says.
    const bool negA = la > 0 && SignFlag(a) != 0;
    const bool negB = lb > 0 && SignFlag(b) != 0;
    if (negA != negB) return negA ? -1 : 1;
    const int c = CompareMagnitude(a, b);
    // For two negatives the order flips: -3 against -5 has the smaller magnitude, -1, and so gives
    // 1.
    return negA ? -c : c;
}
