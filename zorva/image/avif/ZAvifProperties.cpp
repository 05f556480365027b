// ipco (the property table) and ipma (which item has which properties).
#include "ZAvifBoxTree.h"

#include "ZImageEndian.h"
#include "ZIsoBox.h"

#include <cstring>

namespace {

constexpr uint32_t kMaxEntries = 4096;

// A prefix test, so the terminating zero and any bytes after the name do not matter.
bool StartsWith(const uint8_t* p, int64_t n, const char* text) {
    int64_t len = int64_t(strlen(text));
    return n >= len && memcmp(p, text, size_t(len)) == 0;
}

// Needs at least 4 bytes, which ReadProperty has checked. A profile is not copied: payload points
// into the file buffer.
void ReadColour(ZAvifProperty* prop, const uint8_t* p, int64_t n) {
    if (memcmp(p, "nclx", 4) == 0 && n >= 11) {
        prop->kind = kZAvifPropNclx;
        prop->colourPrimaries = ZImageBe16(p + 4);
        prop->transferCharacteristics = ZImageBe16(p + 6);
        prop->matrixCoefficients = ZImageBe16(p + 8);
        prop->fullRange = p[10] >> 7;
    } else if ((memcmp(p, "prof", 4) == 0 || memcmp(p, "rICC", 4) == 0) && n > 4) {
        prop->kind = kZAvifPropIcc;
        prop->payload = p + 4;
        prop->payloadLength = uint32_t(n - 4);
    }
}

// Sets kind only for a known type that is long enough; otherwise the zeroed entry keeps kind 0 and
// just its raw bytes.
void ReadProperty(ZAvifProperty* prop, const char* type, const uint8_t* p, int64_t n) {
    if (memcmp(type, "ispe", 4) == 0 && n >= 12) {
        prop->kind = kZAvifPropIspe;
        prop->imageWidth = ZImageBe32(p + 4);
        prop->imageHeight = ZImageBe32(p + 8);
    } else if (memcmp(type, "pixi", 4) == 0 && n >= 5) {
        prop->kind = kZAvifPropPixi;
        int channels = p[4];
        // The depth of the first channel stands for all.
        if (channels >= 1 && n >= 5 + channels) {
            prop->bitDepth = p[5];
            prop->monochrome = channels == 1;
        }
    } else if (memcmp(type, "av1C", 4) == 0 && n >= 3) {
        prop->kind = kZAvifPropAv1C;
        // Bit 6 alone means 10 bits, bits 6 and 5 together 12, anything else 8. So 0x40 gives 10
        // and 0x60 gives 12.
        bool high = p[2] & 0x40, twelve = p[2] & 0x20;
        prop->bitDepth = high && twelve ? 12 : high ? 10 : 8;
        prop->monochrome = (p[2] >> 4) & 1;
        // The first four bytes are the fixed part; the rest goes to the AV1 decoder along with the
        // item's data.
        if (n > 4) {
            prop->payload = p + 4;
            prop->payloadLength = uint32_t(n - 4);
        }
    } else if (memcmp(type, "auxC", 4) == 0 && n >= 5) {
        prop->kind = kZAvifPropAuxC;
        prop->isAlpha = StartsWith(p + 4, n - 4, "urn:mpeg:mpegB:cicp:systems:auxiliary:alpha") ||
                        StartsWith(p + 4, n - 4, "urn:mpeg:hevc:2015:auxid:1");
    } else if (memcmp(type, "colr", 4) == 0 && n >= 4) {
        ReadColour(prop, p, n);
    } else if (memcmp(type, "clap", 4) == 0 && n >= 32) {
        prop->kind = kZAvifPropClap;
        for (int i = 0; i < 8; i++)
            prop->clap[i] = ZImageBe32(p + 4 * i);
    } else if (memcmp(type, "irot", 4) == 0 && n >= 1) {
        prop->kind = kZAvifPropIrot;
        prop->angle = p[0] & 3;
    } else if (memcmp(type, "imir", 4) == 0 && n >= 1) {
        prop->kind = kZAvifPropImir;
        prop->axis = p[0] & 1;
    }
}

} // namespace

void ZAvifParseProperties(ZAvifBoxTree* tree, const uint8_t* data, int64_t start, int64_t end) {
    ZIsoBoxReader reader;
    reader.Init(data, end, start, end);
    ZIsoBox child;
    while (tree->propertyCount < uint32_t(kZAvifMaxProperties) && reader.Next(&child)) {
        // Entry 0 stays unused because ipma counts from 1. Unknown boxes take an entry too;
        // without that, later indices would point at the wrong property.
        ZAvifProperty* prop = &tree->properties[++tree->propertyCount];
        memset(prop, 0, sizeof(*prop));
        prop->raw = data + child.payloadOffset;
        prop->rawLength = uint32_t(child.payloadSize);
        ReadProperty(prop, child.type, prop->raw, child.payloadSize);
    }
}

void ZAvifParseAssociations(ZAvifBoxTree* tree, const uint8_t* box, int64_t size) {
    if (size < 8) return;
    int version = box[0];
    bool wideIndex = box[3] & 1;
    uint32_t count = ZImageBe32(box + 4);
    if (count > kMaxEntries) count = kMaxEntries;
    int idBytes = version >= 1 ? 4 : 2, assocBytes = wideIndex ? 2 : 1;
    int64_t at = 8;
    for (uint32_t e = 0; e < count; e++) {
        if (size - at < idBytes + 1) return;
        uint32_t id = idBytes == 4 ? ZImageBe32(box + at) : ZImageBe16(box + at);
        at += idBytes;
        int n = box[at++];
        if (size - at < int64_t(n) * assocBytes) return;
        // May create the item, as ipma can come before iinf. When the table is full, item is null
        // and the loop only steps over the indices.
        ZAvifItem* item = ZAvifFindOrAddItem(tree, id);
        for (int i = 0; i < n; i++, at += assocBytes) {
            // The top bit is the essential flag and is masked off: 0x83 in one byte and 0x8003 in
            // two both give index 3.
            uint16_t index = wideIndex ? ZImageBe16(box + at) & 0x7fff : box[at] & 0x7f;
            // Index 0 means no property. Order is kept, since ZAvifItemProperty returns the first
            // match; indices past the sixteenth stored one are dropped.
            if (item && index && item->propertyCount < 16)
                item->properties[item->propertyCount++] = index;
        }
    }
}
