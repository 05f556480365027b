// Strings cut one after another from large slabs, for many texts made
// together and kept long (the records a store reads at start): no
// allocation per text, and slabs large enough to be backed by large pages.
// Each string is an ordinary counted block (shared by copies, copied before
// a change); byte buffers (ZBytes) are cut alike. A slab goes back once
// the arena has moved past it and every block in it has been released, so
// the room of a text released early is regained only with its slab.
#pragma once

#include "ZBytes.h"
#include "ZLargeBlockSupply.h"
#include "ZString.h"

class ZStringArena {
public:
    // Slabs of slabBytes each (at least 4 KiB); a text too long for a slab
    // gets a block of its own. A slab of a large page or more spans whole
    // large pages (ZMallocLargeBlock). Filled ahead, the next slab's pages
    // are made present by a thread while the current one fills
    // (ZLargeBlockSupply): for arenas that fill many slabs in a row.
    explicit ZStringArena(uint64_t slabBytes, bool fillAhead = false);
    ~ZStringArena(); // lets go of the current slab; its strings keep it
    ZStringArena(const ZStringArena&) = delete;
    ZStringArena& operator=(const ZStringArena&) = delete;

    // out becomes the bytes of data (length 0: the shared empty). False,
    // with out unchanged, for a negative length or when memory fails.
    bool Make(ZString& out, const char* data, int32_t length);
    // The same for a byte buffer: out becomes a copy of size bytes (size 0:
    // the shared empty), 8-aligned as any ZBytes block.
    bool MakeBytes(ZBytes& out, const uint8_t* data, int32_t size);

private:
    static uint64_t Total(uint64_t bytes, uint64_t align);
    // Whether a block of a header and payload of `bytes`, the header on an
    // `align` boundary (4 or 8), is cut from a slab rather than given its own.
    bool Fits(uint64_t bytes, uint64_t align) const;
    // Cuts such a block, counted live in its slab; its header's place, or
    // null when memory fails.
    void* Cut(uint64_t bytes, uint64_t align);
    char* Room(uint64_t bytes);

    char* m_slab = nullptr;
    uint64_t m_used = 0;
    uint64_t m_slabBytes;
    ZLargeBlockSupply m_slabs;
};

// The release of an arena block's room (its count already at zero), by the
// header of its string or byte buffer.
void ZStringArenaRelease(void* header);
