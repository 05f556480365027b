// The top level of the box tree: ftyp brands, meta and mdat, the children
// of meta, and item lookups.
#include "ZAvifBoxTree.h"

#include "ZAvifBrand.h"
#include "ZImageEndian.h"
#include "ZIsoBox.h"

#include <cstring>

namespace {

constexpr int64_t kMaxFile = int64_t(1) << 30;

// Version 0 has a 16-bit id after the four bytes of version and flags, later versions a 32-bit
// one. A box that is too short leaves hasPrimary at 0.
void ParsePrimaryItem(ZAvifBoxTree* tree, const uint8_t* box, int64_t size) {
    if (size < 6) return;
    if (box[0] == 0) {
        tree->primaryItemId = ZImageBe16(box + 4);
    } else {
        if (size < 8) return;
        tree->primaryItemId = ZImageBe32(box + 4);
    }
    tree->hasPrimary = 1;
}

// ipco and ipma may come in either order, because an association only records index numbers and
// ZAvifItemProperty resolves them later.
void ParseItemProperties(ZAvifBoxTree* tree, const uint8_t* data, const ZIsoBox& iprp) {
    ZIsoBoxReader reader;
    reader.Init(data, iprp.endOffset, iprp.payloadOffset, iprp.endOffset);
    ZIsoBox child;
    while (reader.Next(&child)) {
        if (memcmp(child.type, "ipco", 4) == 0)
            ZAvifParseProperties(tree, data, child.payloadOffset, child.endOffset);
        else if (memcmp(child.type, "ipma", 4) == 0)
            ZAvifParseAssociations(tree, data + child.payloadOffset, child.payloadSize);
    }
}

// The children of meta; the last iref is read once the primary item is known.
void ParseMeta(ZAvifBoxTree* tree, const uint8_t* data, const ZIsoBox& meta) {
    ZIsoBoxReader reader;
    // meta starts with four bytes of version and flags, so its children begin 4 bytes into the
    // payload. ZAvifParseBoxes has checked that these bytes exist.
    reader.Init(data, meta.endOffset, meta.payloadOffset + 4, meta.endOffset);
    ZIsoBox child, iref;
    bool haveIref = false;
    while (reader.Next(&child)) {
        const uint8_t* payload = data + child.payloadOffset;
        if (memcmp(child.type, "pitm", 4) == 0) {
            ParsePrimaryItem(tree, payload, child.payloadSize);
        } else if (memcmp(child.type, "idat", 4) == 0) {
            // Points into the caller's buffer without a copy, so that buffer must stay alive as
            // long as the tree is used.
            tree->idat = payload;
            tree->idatLength = uint32_t(child.payloadSize);
        } else if (memcmp(child.type, "iinf", 4) == 0) {
            ZAvifParseItemInfo(tree, payload, child.payloadSize);
        } else if (memcmp(child.type, "iloc", 4) == 0) {
            ZAvifParseItemLocations(tree, payload, child.payloadSize);
        } else if (memcmp(child.type, "iref", 4) == 0) {
            // Choosing the alpha item also looks up auxC properties, so iprp has to be read before
            // this box, wherever it stands in meta.
            iref = child;
            haveIref = true;
        } else if (memcmp(child.type, "iprp", 4) == 0) {
            ParseItemProperties(tree, data, child);
        }
    }
    if (haveIref) ZAvifParseItemReferences(tree, data, iref.payloadOffset, iref.endOffset);
}

// An alpha item whose first auxC does not name alpha is no alpha.
void CheckAlphaItem(ZAvifBoxTree* tree) {
    if (!tree->hasAlpha) return;
    const ZAvifItem* alpha = ZAvifFindItem(tree, tree->alphaItemId);
    if (!alpha) return;
    const ZAvifProperty* auxC = ZAvifItemProperty(tree, alpha, kZAvifPropAuxC);
    if (auxC && !auxC->isAlpha) tree->hasAlpha = 0;
}

} // namespace

// A walk over the top level finds the first meta and the first non-empty mdat, then the children
// of meta are read. The tree is cleared first, so it may come in uninitialised; on failure it may
// be partly filled. A wide call also accepts the HEIF brands and items without properties.
bool ZAvifParseBoxes(const uint8_t* data, int64_t length, ZAvifBoxTree* tree, bool wide) {
    memset(tree, 0, sizeof(*tree));
    if (!data || length < 16 || length > kMaxFile) return false;
    if (!(wide ? ZAvifHasHeifBrand(data, length) : ZAvifHasAvifBrand(data, length))) return false;
    ZIsoBoxReader reader;
    reader.Init(data, length, 0, length);
    ZIsoBox box, meta;
    bool haveMeta = false;
    while (reader.Next(&box)) {
        if (!haveMeta && memcmp(box.type, "meta", 4) == 0) {
            meta = box;
            haveMeta = true;
        } else if (!tree->mdat && memcmp(box.type, "mdat", 4) == 0 && box.payloadSize > 0) {
            tree->mdat = data + box.payloadOffset;
            tree->mdatLength = uint32_t(box.payloadSize);
        }
    }
    if (!haveMeta || meta.payloadSize < 4) return false;
    ParseMeta(tree, data, meta);
    CheckAlphaItem(tree);
    return tree->propertyCount > 0 || (wide && tree->itemCount > 0);
}

void ZAvifParseItemInfo(ZAvifBoxTree* tree, const uint8_t* box, int64_t size) {
    if (size < 6) return;
    // The entry count has 16 bits in version 0 and 32 later, so entries start at 6 or 8. The count
    // is not used: the walk runs to the end.
    int64_t start = box[0] == 0 ? 6 : 8;
    if (size < start) return;
    ZIsoBoxReader reader;
    reader.Init(box, size, start, size);
    ZIsoBox infe;
    while (reader.Next(&infe)) {
        if (memcmp(infe.type, "infe", 4) != 0 || infe.payloadSize < 12) continue;
        const uint8_t* p = box + infe.payloadOffset;
        int64_t n = infe.payloadSize, nameAt;
        uint32_t id;
        const uint8_t* type;
        // Version 2 has a 16-bit id and the type at byte 8. Version 3 has a 32-bit id, which moves
        // the type to byte 10 and the name to byte 14.
        if (p[0] == 2) {
            id = ZImageBe16(p + 4);
            type = p + 8;
            nameAt = 12;
        } else if (p[0] == 3 && n >= 14) {
            id = ZImageBe32(p + 4);
            type = p + 10;
            nameAt = 14;
        } else {
            continue;
        }
        ZAvifItem* item = ZAvifFindOrAddItem(tree, id);
        if (!item) continue;
        memcpy(item->itemType, type, 4);
        item->itemType[4] = 0;
        if (memcmp(type, "mime", 4) != 0) continue;
        // For a mime item the content type follows the zero-terminated name. With an empty name in
        // version 2 the zero is at 12 and the content type at 13.
        const uint8_t* zero =
            static_cast<const uint8_t*>(memchr(p + nameAt, 0, size_t(n - nameAt)));
        if (!zero) continue;
        int64_t at = zero - p + 1, left = n - at;
        static const char kRdf[] = "application/rdf+xml", kXml[] = "text/xml";
        if ((left >= 19 && memcmp(p + at, kRdf, 19) == 0) ||
            (left >= 8 && memcmp(p + at, kXml, 8) == 0))
            item->isXmp = 1;
    }
}

ZAvifItem* ZAvifFindItem(ZAvifBoxTree* tree, uint32_t itemId) {
    for (uint32_t i = 0; i < tree->itemCount; i++)
        if (tree->items[i].itemId == itemId) return &tree->items[i];
    return nullptr;
}

// Item infos, locations and associations may name an id in any order, so whichever comes first
// creates the entry. Null means the table is full, and callers have to handle it.
ZAvifItem* ZAvifFindOrAddItem(ZAvifBoxTree* tree, uint32_t itemId) {
    if (ZAvifItem* found = ZAvifFindItem(tree, itemId)) return found;
    if (tree->itemCount >= uint32_t(kZAvifMaxItems)) return nullptr;
    ZAvifItem* item = &tree->items[tree->itemCount++];
    memset(item, 0, sizeof(*item));
    item->itemId = itemId;
    return item;
}

// Returns the first associated property of this kind. Indices count from 1, and any beyond the
// table are skipped here, as ipma is stored without that check.
const ZAvifProperty* ZAvifItemProperty(const ZAvifBoxTree* tree, const ZAvifItem* item,
                                       uint32_t kind) {
    if (!item) return nullptr;
    for (uint32_t i = 0; i < item->propertyCount; i++) {
        uint16_t index = item->properties[i];
        if (index >= 1 && index <= tree->propertyCount && tree->properties[index].kind == kind)
            return &tree->properties[index];
    }
    return nullptr;
}

const ZAvifProperty* ZAvifFirstProperty(const ZAvifBoxTree* tree, uint32_t kind) {
    for (uint32_t i = 1; i <= tree->propertyCount; i++)
        if (tree->properties[i].kind == kind) return &tree->properties[i];
    return nullptr;
}
