// iloc: where each item's bytes are, as a base offset and up to 16 extents.
#include "ZAvifBoxTree.h"

#include "ZImageEndian.h"

namespace {

constexpr uint32_t kMaxEntries = 4096;

// A field of 0, 4 or 8 bytes (0, 2 and 4 for 16-bit fields are given as
// such); false when it would pass the end.
struct Cursor {
    const uint8_t* p;
    int64_t at, end;

    bool Read(int bytes, uint64_t* value) {
        // A width of 0 succeeds with the value 0, which is how absent fields read. Wider fields
        // are big-endian: bytes 1 and 2 give 258.
        if (end - at < bytes) return false;
        uint64_t v = 0;
        for (int i = 0; i < bytes; i++)
            v = v << 8 | p[at + i];
        at += bytes;
        *value = v;
        return true;
    }
};

bool ValidSize(int size) {
    return size == 0 || size == 4 || size == 8;
}

struct Sizes {
    int offset, length, base, index;
};

bool ReadEntry(ZAvifBoxTree* tree, Cursor* c, int version, const Sizes& z) {
    uint64_t id = 0, method = 0, ignored = 0, base = 0, extents = 0;
    if (!c->Read(version == 2 ? 4 : 2, &id)) return false;
    if (version >= 1 && !c->Read(2, &method)) return false;
    if (!c->Read(2, &ignored) || !c->Read(z.base, &base) || !c->Read(2, &extents)) return false;
    // A full item table gives null, but the extents below are still read, because the next entry
    // starts right after them.
    ZAvifItem* item = ZAvifFindOrAddItem(tree, uint32_t(id));
    if (item) {
        item->hasLocation = 1;
        item->constructionMethod = uint8_t(method & 15);
        item->baseOffset = base;
        // A repeated entry for an id replaces the earlier extents.
        item->extentCount = 0;
    }
    for (uint64_t e = 0; e < extents; e++) {
        uint64_t offset = 0, length = 0;
        if (version >= 1 && z.index > 0 && !c->Read(z.index, &ignored)) return false;
        if (!c->Read(z.offset, &offset) || !c->Read(z.length, &length)) return false;
        // Extents past the sixteenth are read but dropped.
        if (item && item->extentCount < 16) item->extents[item->extentCount++] = {offset, length};
    }
    return true;
}

} // namespace

void ZAvifParseItemLocations(ZAvifBoxTree* tree, const uint8_t* box, int64_t size) {
    if (size < 8) return;
    int version = box[0];
    if (version > 2) return;
    // Each width takes half a byte: 0x44 in byte 4 means 4-byte offsets and 4-byte lengths. The
    // index width exists from version 1 on; in version 0 those bits are ignored.
    Sizes z = {box[4] >> 4, box[4] & 15, box[5] >> 4, version >= 1 ? box[5] & 15 : 0};
    if (!ValidSize(z.offset) || !ValidSize(z.length) || !ValidSize(z.base) || !ValidSize(z.index))
        return;
    uint32_t count;
    Cursor c = {box, 8, size};
    if (version == 2) {
        if (size < 10) return;
        count = ZImageBe32(box + 6);
        c.at = 10;
    } else {
        count = ZImageBe16(box + 6);
    }
    if (count > kMaxEntries) count = kMaxEntries;
    // A truncated entry ends the parse, and what was read before it stays in the tree.
    for (uint32_t i = 0; i < count; i++)
        if (!ReadEntry(tree, &c, version, z)) return;
}
