// The process-wide list of mapped font files. Whoever creates a glyph
// engine fills it; it is released only on request (never by the exit
// handlers, since a thread may still read a font).
#pragma once

#include "ZMappedFile.h"
#include "ZString.h"

#include <cstdint>

struct ZFontListEntry {
    ZString name;
    ZMappedFile file;
    const uint8_t* data = nullptr; // the mapped view
    uint64_t size = 0;
};

// The entries and their count; not locked: one thread fills and frees it.
ZFontListEntry* ZFontListEntries();
int32_t ZFontListCount();
// Maps the file and appends it under `name`; false when the file cannot be
// mapped or memory fails.
bool ZFontListAdd(const char* name, const char* path);
// Unmaps every file, drops the names and empties the list.
void ZFreeFontList();
