// Where a sync keeps the message bytes and body texts it hands back. A
// large sync holds hundreds of megabytes of them until it ends, and fresh
// memory costs a page fault per 4 KiB: past the first slab's worth, they
// go into slabs that start on a large page, so that large pages back them
// (the texts are copied there from the parse's blocks, which the next
// message reuses). A slab lives as long as anything cut from it, so small
// syncs never start one, and the raw bytes, dropped once stored, have
// slabs of their own. Each next slab is made present on another thread
// while the current one fills: on a first sync, zeroing fresh pages was
// most of the sync's own time.
#pragma once

#include <cstdint>

#include "ZBytes.h"
#include "ZStringArena.h"

struct EMMessage;

class EMSyncBodies {
public:
    static constexpr uint64_t kSlabBytes = 8u << 20;

    EMSyncBodies() : m_texts(kSlabBytes, true), m_raw(kSlabBytes, true) {}

    // out becomes a copy of the size bytes at data (in a slab once a slab's
    // worth of them was kept); false when memory fails.
    bool Raw(ZBytes& out, const uint8_t* data, int32_t size);
    // Once a slab's worth of them was kept, moves message's text, HTML and
    // sanitised HTML bodies into the slabs; the texts stay equal. A text
    // that cannot be moved stays where it is.
    void Keep(EMMessage& message);

private:
    // Counts length bytes kept; whether they go into a slab.
    bool Large(uint64_t& kept, int32_t length);
    void Move(ZString& text);

    ZStringArena m_texts;
    ZStringArena m_raw;
    uint64_t m_textBytes = 0; // kept by this sync so far
    uint64_t m_rawBytes = 0;
};
