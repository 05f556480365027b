// Module lookup from /proc/self/maps, read in small chunks into static
// buffers at crash time (no allocation, no stdio).
#include "RZCrashOs.h"
#include "RZCrashText.h"
#include "RZMapsLine.h"
#include "ZSysMemory.h"

#include <cerrno>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

using Visit = bool (*)(const RZMapsLine& line, void* context);

char gChunk[4096];
// A longer line is cut; only its path can be that long.
char gLine[4096 + 256];

bool Deliver(int32_t length, Visit visit, void* context) {
    RZMapsLine m;
    return !RZParseMapsLine(gLine, length, &m) || visit(m, context);
}

// Calls visit for each well-formed line until it answers false.
bool ScanMaps(Visit visit, void* context) {
    int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int32_t length = 0;
    bool more = true;
    while (more) {
        ssize_t n = read(fd, gChunk, sizeof gChunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t i = 0; i < n && more; ++i) {
            if (gChunk[i] == '\n') {
                more = Deliver(length, visit, context);
                length = 0;
            } else if (length < int32_t(sizeof gLine)) {
                gLine[length++] = gChunk[i];
            }
        }
    }
    if (more && length > 0) Deliver(length, visit, context);
    close(fd);
    return true;
}

struct Search {
    uint64_t address;
    bool found;
    RZMapsLine hit; // its path points into gLine and is copied out at once
    uint64_t lowestStart, lowestOffset;
    RZCrashMapping* out;
};

bool PathIs(const RZMapsLine& m, const char* text) {
    size_t n = strlen(text);
    return size_t(m.pathLength) == n && memcmp(m.path, text, n) == 0;
}

void CopyBaseName(const RZMapsLine& m, char* name, int32_t size) {
    int32_t from = m.pathLength;
    while (from > 0 && m.path[from - 1] != '/')
        --from;
    static char slice[sizeof gLine + 1];
    int32_t n = m.pathLength - from;
    memcpy(slice, m.path + from, size_t(n));
    slice[n] = 0;
    RZCrashCopyText(name, size, slice);
}

bool FindHolder(const RZMapsLine& m, void* context) {
    auto* s = static_cast<Search*>(context);
    if (s->address < m.start || s->address >= m.end) return true;
    s->found = true;
    s->hit = m;
    s->out->executable = m.executable;
    s->out->module = m.inode != 0 || PathIs(m, "[vdso]");
    if (m.inode != 0 && m.pathLength == 0)
        RZCrashCopyText(s->out->name, sizeof s->out->name, "<module>");
    else
        CopyBaseName(m, s->out->name, sizeof s->out->name);
    s->hit.path = nullptr;
    s->hit.pathLength = 0;
    return false;
}

// The lowest mapping of the same file (for the kernel's object: itself).
bool FindLowest(const RZMapsLine& m, void* context) {
    auto* s = static_cast<Search*>(context);
    bool same = s->hit.inode != 0 ? m.inode == s->hit.inode && m.devMajor == s->hit.devMajor &&
                                        m.devMinor == s->hit.devMinor
                                  : m.start == s->hit.start;
    if (same && m.start < s->lowestStart) {
        s->lowestStart = m.start;
        s->lowestOffset = m.offset;
    }
    return true;
}

// Where the object's address 0 lies: its lowest mapping less the virtual
// address of the first loaded segment's file start (0 for shared objects
// and position-independent programs, the link address for fixed ones).
uint64_t LoadBias(uint64_t base, uint64_t fileOffset) {
    Elf64_Ehdr eh;
    if (fileOffset != 0 || !ZSysReadMemory(&eh, reinterpret_cast<void*>(base), sizeof eh))
        return base;
    if (memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
        eh.e_phentsize != sizeof(Elf64_Phdr))
        return base;
    for (uint32_t i = 0; i < eh.e_phnum; ++i) {
        Elf64_Phdr ph;
        uint64_t at = base + eh.e_phoff + uint64_t(i) * sizeof ph;
        if (!ZSysReadMemory(&ph, reinterpret_cast<void*>(at), sizeof ph)) break;
        if (ph.p_type == PT_LOAD) return base - (ph.p_vaddr - ph.p_offset);
    }
    return base;
}

} // namespace

bool RZCrashOsFindMapping(uint64_t address, RZCrashMapping* out) {
    Search s{};
    s.address = address;
    s.out = out;
    *out = RZCrashMapping{};
    if (!ScanMaps(FindHolder, &s) || !s.found) return false;
    out->loadBias = s.hit.start;
    if (out->module) {
        s.lowestStart = s.hit.start;
        s.lowestOffset = s.hit.offset;
        ScanMaps(FindLowest, &s);
        out->loadBias = LoadBias(s.lowestStart, s.lowestOffset);
    }
    return true;
}
