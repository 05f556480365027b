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
    bool Open(const char* path);
    void Close();
};
