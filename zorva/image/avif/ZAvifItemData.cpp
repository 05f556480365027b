// The bytes of one item from its location; all offsets in 64-bit
// arithmetic that cannot overflow.
#include "ZAlloc.h"
#include "ZAvifBoxTree.h"

#include <cstring>

namespace {

// Keeps item sizes within a signed 32-bit range.
constexpr uint64_t kMaxItemBytes = 2147483647;

// offset + length within size, without overflow.
bool Inside(uint64_t offset, uint64_t length, uint64_t size) {
    // Testing the offset first keeps the subtraction from wrapping. With size 100 and offset 90 a
    // length of 20 fails, as only 10 bytes are left.
    return offset <= size && length <= size - offset;
}

// Hands out a pointer into the source, so nothing is copied and the caller has nothing to free.
bool SingleExtent(const uint8_t* source, uint64_t size, uint64_t base, const ZAvifExtent& e,
                  const uint8_t** data, int64_t* length) {
    if (e.offset > UINT64_MAX - base) return false;
    uint64_t start = base + e.offset;
    // A length of 0 runs to the end of a non-empty rest.
    if (start >= size) return false;
    uint64_t n = e.length == 0 ? size - start : e.length;
    if (n == 0 || !Inside(start, n, size) || n > kMaxItemBytes) return false;
    *data = source + start;
    *length = int64_t(n);
    return true;
}

bool SeveralExtents(const uint8_t* source, uint64_t size, const ZAvifItem* item,
                    const uint8_t** data, int64_t* length, uint8_t** owned) {
    uint64_t total = 0;
    // The first pass checks every extent and adds up the size; only then is memory taken and
    // filled. A length of 0 adds nothing here, unlike with a single extent.
    for (uint32_t i = 0; i < item->extentCount; i++) {
        const ZAvifExtent& e = item->extents[i];
        if (e.offset > UINT64_MAX - item->baseOffset) return false;
        if (!Inside(item->baseOffset + e.offset, e.length, size)) return false;
        total += e.length; // each length is at most 2^30: no overflow
        if (total > kMaxItemBytes) return false;
    }
    if (total == 0) return false;
    // The joined copy passes to the caller through owned, and the caller releases it with ZFree.
    uint8_t* copy = static_cast<uint8_t*>(ZMalloc(total));
    if (!copy) return false;
    uint64_t at = 0;
    for (uint32_t i = 0; i < item->extentCount; i++) {
        const ZAvifExtent& e = item->extents[i];
        memcpy(copy + at, source + item->baseOffset + e.offset, size_t(e.length));
        at += e.length;
    }
    *data = copy;
    *length = int64_t(total);
    *owned = copy;
    return true;
}

} // namespace

bool ZAvifItemData(const ZAvifBoxTree* tree, const uint8_t* file, int64_t fileLength,
                   const ZAvifItem* item, const uint8_t** data, int64_t* length, uint8_t** owned) {
    *data = nullptr;
    *length = 0;
    *owned = nullptr;
    // An item without a location gets the whole first non-empty mdat, which suits a file with a
    // single image.
    if (!item || !item->hasLocation || item->extentCount == 0) {
        if (!tree->mdat || tree->mdatLength == 0) return false;
        *data = tree->mdat;
        *length = tree->mdatLength;
        return true;
    }
    const uint8_t* source;
    uint64_t size;
    // Method 0 counts offsets from the start of the file, method 1 from the start of the idat
    // payload; other methods are refused.
    if (item->constructionMethod == 0) {
        source = file;
        size = uint64_t(fileLength);
    } else if (item->constructionMethod == 1) {
        if (!tree->idat || tree->idatLength == 0) return false;
        source = tree->idat;
        size = tree->idatLength;
    } else {
        return false;
    }
    if (item->extentCount == 1)
        return SingleExtent(source, size, item->baseOffset, item->extents[0], data, length);
    return SeveralExtents(source, size, item, data, length, owned);
}
