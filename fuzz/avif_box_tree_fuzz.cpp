// AVIF box trees on arbitrary bytes: the wide and strict parses agree on
// what they share, every located item's bytes lie inside the file or its
// idat, and Parse, Describe and the decode path finish without a fault.
#include "ZAlloc.h"
#include "ZAv1Decode.h"
#include "ZAvifBoxTree.h"
#include "ZAvifFile.h"
#include "ZVarMap.h"

#include <cstdint>
#include <cstdlib>

namespace {

bool Within(const uint8_t* p, int64_t n, const uint8_t* base, int64_t size) {
    return p >= base && n >= 0 && n <= size && p - base <= size - n;
}

void CheckItems(const ZAvifBoxTree* tree, const uint8_t* data, int64_t size) {
    if (tree->propertyCount > uint32_t(kZAvifMaxProperties) ||
        tree->itemCount > uint32_t(kZAvifMaxItems))
        abort();
    for (uint32_t i = 0; i < tree->itemCount; i++) {
        const ZAvifItem* item = &tree->items[i];
        if (item->extentCount > 16 || item->propertyCount > 16) abort();
        const uint8_t* bytes = nullptr;
        int64_t length = 0;
        uint8_t* owned = nullptr;
        if (!ZAvifItemData(tree, data, size, item, &bytes, &length, &owned)) continue;
        if (length <= 0) abort();
        if (owned) {
            if (bytes != owned) abort();
            ZFree(owned);
        } else if (!Within(bytes, length, data, size)) {
            abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20)) return 0;
    // Keep frames small: the default limit lets one frame take gigabytes.
    ZAv1MaxPixels = 1 << 20;
    ZAvifMaxPixels = 1 << 20;
    ZAvifBoxTree* tree = static_cast<ZAvifBoxTree*>(ZMalloc(sizeof(ZAvifBoxTree)));
    if (!tree) return 0;
    bool strict = ZAvifParseBoxes(data, int64_t(size), tree, false);
    if (strict) CheckItems(tree, data, int64_t(size));
    uint32_t strictProperties = tree->propertyCount;
    if (ZAvifParseBoxes(data, int64_t(size), tree, true)) {
        if (strict && tree->propertyCount != strictProperties) abort();
        CheckItems(tree, data, int64_t(size));
    }
    ZFree(tree);

    ZAvifFile f;
    if (f.Parse(data, int32_t(size))) {
        if (f.Width() == 0 || f.Height() == 0) abort();
        if (f.Serialize().Size() != int64_t(size)) abort();
        ZBytes px;
        int32_t w = 0, h = 0;
        if (f.DecodeRgba(&px, &w, &h) && px.Size() != int64_t(w) * h * 4) abort();
        if (ZVarMap* map = f.Describe()) map->Release();
    }
    return 0;
}
