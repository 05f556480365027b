// iref: alpha (auxl), premultiplied (prem) and grid tile (dimg) references.
#include "ZAvifBoxTree.h"

#include "ZImageEndian.h"
#include "ZIsoBox.h"

#include <cstring>

namespace {

struct Reference {
    uint32_t from;
    uint32_t count;
    const uint8_t* ids;
    int idBytes;

    // The caller keeps i below count; ZAvifParseItemReferences has checked that all the ids lie
    // inside the box.
    uint32_t To(uint32_t i) const {
        return idBytes == 4 ? ZImageBe32(ids + 4 * i) : ZImageBe16(ids + 2 * i);
    }
};

// The first auxl reference to the primary item sets the alpha item. A later one replaces it only
// if its source item has an auxC property, so the result depends on the properties being in the
// tree already.
void Auxiliary(ZAvifBoxTree* tree, const Reference& ref) {
    if (!tree->hasPrimary) return;
    for (uint32_t i = 0; i < ref.count; i++) {
        if (ref.To(i) != tree->primaryItemId) continue;
        if (!tree->hasAlpha) {
            tree->hasAlpha = 1;
            tree->alphaItemId = ref.from;
        } else if (ZAvifItemProperty(tree, ZAvifFindItem(tree, ref.from), kZAvifPropAuxC)) {
            tree->alphaItemId = ref.from;
        }
    }
}

void Premultiplied(ZAvifBoxTree* tree, const Reference& ref) {
    // Either direction counts, from or to the primary item. If no primary is known, any prem
    // reference sets the flag.
    bool involved = !tree->hasPrimary || ref.from == tree->primaryItemId;
    for (uint32_t i = 0; i < ref.count && !involved; i++)
        involved = ref.To(i) == tree->primaryItemId;
    if (involved) tree->premultiplied = 1;
}

void FillTiles(ZAvifTileList* list, const Reference& ref) {
    list->fromItemId = ref.from;
    list->count = ref.count < 256 ? ref.count : 256;
    for (uint32_t i = 0; i < list->count; i++)
        list->ids[i] = ref.To(i);
}

void DerivedImage(ZAvifBoxTree* tree, const Reference& ref) {
    // The last dimg of the primary item wins, but of all other items only the first dimg is kept;
    // AddAlpha takes that one as the tiles of the alpha image.
    if (tree->hasPrimary && ref.from == tree->primaryItemId) {
        FillTiles(&tree->primaryTiles, ref);
        tree->hasPrimaryTiles = 1;
    } else if (!tree->hasSecondTiles) {
        FillTiles(&tree->secondTiles, ref);
        tree->hasSecondTiles = 1;
    }
}

} // namespace

void ZAvifParseItemReferences(ZAvifBoxTree* tree, const uint8_t* data, int64_t start, int64_t end) {
    if (end - start < 4) return;
    int idBytes = data[start] == 0 ? 2 : 4;
    ZIsoBoxReader reader;
    reader.Init(data, end, start + 4, end);
    ZIsoBox child;
    while (reader.Next(&child)) {
        const uint8_t* p = data + child.payloadOffset;
        int64_t n = child.payloadSize;
        if (n < idBytes + 2) continue;
        Reference ref;
        ref.idBytes = idBytes;
        ref.from = idBytes == 4 ? ZImageBe32(p) : ZImageBe16(p);
        ref.count = ZImageBe16(p + idBytes);
        ref.ids = p + idBytes + 2;
        // All ids must fit: 3 ids of 2 bytes need 2 + 2 + 6 = 10 bytes of payload. A reference
        // that is too short is skipped, and the walk goes on.
        if (n - idBytes - 2 < int64_t(ref.count) * idBytes) continue;
        if (memcmp(child.type, "auxl", 4) == 0)
            Auxiliary(tree, ref);
        else if (memcmp(child.type, "prem", 4) == 0)
            Premultiplied(tree, ref);
        else if (memcmp(child.type, "dimg", 4) == 0)
            DerivedImage(tree, ref);
    }
}
