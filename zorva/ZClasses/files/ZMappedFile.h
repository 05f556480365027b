// A read-only view of a whole file in memory (the text renderer maps its
// font files this way). Close unmaps the view and closes the descriptor when
// the record owns it.
#pragma once

#include <cstdint>

struct ZMappedFile {
    int32_t fd = -1;
    const uint8_t* view = nullptr;
    uint64_t size = 0;
    bool ownsHandle = false;

    ZMappedFile() = default;
    ~ZMappedFile() { Close(); }
    ZMappedFile(const ZMappedFile&) = delete;
    ZMappedFile& operator=(const ZMappedFile&) = delete;

    // Maps the whole file; false for a missing, empty or unreadable file.
    // readThrough: every byte is about to be read, so all pages are mapped
    // at once instead of fault by fault.
    bool Open(const char* path, bool readThrough = false);
    void Close();
};
