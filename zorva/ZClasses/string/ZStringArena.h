// Strings cut one after another from large slabs, for many texts made
// together and kept long (the records a store reads at start): no
// allocation per text, and slabs large enough to be backed by large pages.
// Each string is an ordinary counted block (shared by copies, copied before
// a change). A slab goes back once the arena has moved past it and every
// string in it has been released, so the room of a text released early is
// regained only with its slab.
#pragma once

#include "ZString.h"

class ZStringArena {
public:
    // Slabs of slabBytes each (at least 4 KiB); a text too long for a slab
    // gets a block of its own.
    explicit ZStringArena(uint64_t slabBytes);
    ~ZStringArena(); // lets go of the current slab; its strings keep it
    ZStringArena(const ZStringArena&) = delete;
    ZStringArena& operator=(const ZStringArena&) = delete;

    // out becomes the bytes of data (length 0: the shared empty). False,
    // with out unchanged, for a negative length or when memory fails.
    bool Make(ZString& out, const char* data, int32_t length);

private:
    char* Room(uint64_t bytes);

    char* m_slab = nullptr;
    uint64_t m_used = 0;
    uint64_t m_slabBytes;
};

// The release of an arena block's room (its count already at zero).
void ZStringArenaRelease(ZStringHeader* h);
