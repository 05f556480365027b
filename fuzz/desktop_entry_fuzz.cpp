// The autostart entry reader on arbitrary files, and the entry writer on
// arbitrary program paths: whatever path is accepted gives an entry the
// reader takes back as starting a program.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "EMDesktopEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    EMDesktopEntryStarts((const char*)data, int32_t(size));
    std::string path((const char*)data, size);
    path = path.substr(0, path.find('\0'));
    ZString entry;
    EMDesktopEntryText text = {"Ostrel", nullptr, " %u", nullptr, true};
    if (EMDesktopEntryBuild(entry, path.c_str(), text) &&
        !EMDesktopEntryStarts(entry.CStr(), entry.Length()))
        abort();
    return 0;
}
