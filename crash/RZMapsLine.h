// One line of the process's memory map as the kernel lists it:
// "start-end perms offset major:minor inode   path". The crash reporter
// reads it to name the module that holds an address.
#pragma once

#include <cstdint>

struct RZMapsLine {
    uint64_t start, end; // [start, end), start < end
    bool readable, writable, executable, shared;
    uint64_t offset; // file offset of start
    uint32_t devMajor, devMinor;
    uint64_t inode;     // 0 for memory no file backs
    const char* path;   // into the line, not NUL-terminated; may hold blanks
    int32_t pathLength; // 0 when the mapping has no name
};

// Parses one line given without its line feed. False for a malformed line;
// never reads outside [line, line + length).
bool RZParseMapsLine(const char* line, int32_t length, RZMapsLine* out);
