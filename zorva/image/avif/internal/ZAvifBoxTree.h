// ZAvifBoxTree: the parse record of one AVIF file. It is zero-filled before
// parsing, points into the caller's bytes and lives for one call only.
// Capacities are limits: entries past them are dropped without error.
#pragma once

#include <cstdint>

enum ZAvifPropertyKind : uint32_t {
    kZAvifPropOther = 0,
    kZAvifPropIspe = 1,
    kZAvifPropPixi = 2,
    kZAvifPropAv1C = 3,
    kZAvifPropAuxC = 4,
    kZAvifPropNclx = 5,
    kZAvifPropIcc = 6,
    kZAvifPropClap = 7,
    kZAvifPropIrot = 8,
    kZAvifPropImir = 9,
};

struct ZAvifProperty {
    uint32_t kind;
    uint32_t imageWidth, imageHeight; // ispe
    uint8_t bitDepth;                 // pixi: first channel; av1C: 8, 10 or 12
    uint8_t monochrome;
    uint8_t isAlpha;                                                       // auxC
    uint16_t colourPrimaries, transferCharacteristics, matrixCoefficients; // nclx
    uint8_t fullRange;
    uint8_t angle; // irot, 0..3
    uint8_t axis;  // imir, 0 or 1
    // clap: width N/D, height N/D, horizontal offset N/D, vertical offset N/D;
    // the offset numerators are signed.
    uint32_t clap[8];
    const uint8_t* payload; // av1C configuration OBUs, ICC profile bytes
    uint32_t payloadLength;
    const uint8_t* raw; // the whole box content
    uint32_t rawLength;
};

struct ZAvifExtent {
    uint64_t offset;
    uint64_t length;
};

struct ZAvifItem {
    uint32_t itemId;
    char itemType[5];
    uint8_t isXmp;
    uint8_t hasLocation;
    uint8_t constructionMethod; // 0 file offset, 1 idat offset, 2 item offset
    uint64_t baseOffset;
    uint32_t extentCount; // at most 16
    ZAvifExtent extents[16];
    uint32_t propertyCount;  // at most 16
    uint16_t properties[16]; // 1-based indices into the property table
};

struct ZAvifTileList {
    uint32_t fromItemId;
    uint32_t count; // at most 256
    uint32_t ids[256];
};

constexpr int kZAvifMaxProperties = 128;
constexpr int kZAvifMaxItems = 256;

struct ZAvifBoxTree {
    uint8_t hasPrimary;
    uint32_t primaryItemId;
    const uint8_t* idat;
    uint32_t idatLength;
    const uint8_t* mdat; // the first top-level mdat with a payload
    uint32_t mdatLength;
    uint32_t propertyCount;
    ZAvifProperty properties[kZAvifMaxProperties + 1]; // [0] means no property
    uint32_t itemCount;
    ZAvifItem items[kZAvifMaxItems];
    uint8_t hasAlpha;
    uint32_t alphaItemId;
    uint8_t premultiplied;
    uint8_t hasPrimaryTiles, hasSecondTiles;
    ZAvifTileList primaryTiles; // dimg from the primary item
    ZAvifTileList secondTiles;  // the first dimg from another item (a grid alpha)
};

// Parses the file into `tree` (zeroed first). Brands: "avif"/"avis", or the
// wider HEIF set in wide mode. True when at least one property (wide mode:
// or one item) was read.
bool ZAvifParseBoxes(const uint8_t* data, int64_t length, ZAvifBoxTree* tree, bool wide);

void ZAvifParseItemInfo(ZAvifBoxTree* tree, const uint8_t* box, int64_t size);
void ZAvifParseItemLocations(ZAvifBoxTree* tree, const uint8_t* box, int64_t size);
void ZAvifParseProperties(ZAvifBoxTree* tree, const uint8_t* data, int64_t start, int64_t end);
void ZAvifParseAssociations(ZAvifBoxTree* tree, const uint8_t* box, int64_t size);
void ZAvifParseItemReferences(ZAvifBoxTree* tree, const uint8_t* data, int64_t start, int64_t end);

ZAvifItem* ZAvifFindItem(ZAvifBoxTree* tree, uint32_t itemId);
// Appends a zeroed entry when absent and room is left, else null.
ZAvifItem* ZAvifFindOrAddItem(ZAvifBoxTree* tree, uint32_t itemId);
// The first property of `kind` among the item's associations, or null.
const ZAvifProperty* ZAvifItemProperty(const ZAvifBoxTree* tree, const ZAvifItem* item,
                                       uint32_t kind);
// The first property of `kind` in the whole table, or null.
const ZAvifProperty* ZAvifFirstProperty(const ZAvifBoxTree* tree, uint32_t kind);

// The bytes of an item: a view into the file or idat for one extent, or a
// copy of several extents (`*owned` is set; release with ZFree). Items
// without a location use the first non-empty mdat.
bool ZAvifItemData(const ZAvifBoxTree* tree, const uint8_t* file, int64_t fileLength,
                   const ZAvifItem* item, const uint8_t** data, int64_t* length, uint8_t** owned);
