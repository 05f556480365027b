// Zones by name from the system's database, and the user's own zone.
#include "ZTimeZone.h"

#include "ZFile.h"
#include "ZString.h"
#include "ZSysTimeZone.h"

#include <cstring>

namespace {

// The database's largest file is a few KiB.
constexpr uint64_t kMaxZoneFileBytes = 1 << 20;
constexpr int32_t kMaxNameBytes = 255;

bool NameByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '+' || c == '-';
}

// A relative path of plain parts, so that it stays inside the database.
bool IsZoneName(const char* name, int32_t length) {
    if (!name || length <= 0 || length > kMaxNameBytes) return false;
    int32_t partStart = 0;
    // The pass at i == length stands in for a closing '/', so the last part gets the same test as
    // the others: "a/.." fails there, and "a/" fails on its empty last part.
    for (int32_t i = 0; i <= length; i++) {
        if (i < length && name[i] != '/') {
            if (!NameByte(name[i])) return false;
            continue;
        }
        int32_t part = i - partStart;
        if (part == 0 || (part == 1 && name[partStart] == '.') ||
            (part == 2 && name[partStart] == '.' && name[partStart + 1] == '.'))
            return false;
        partStart = i + 1;
    }
    return true;
}

} // namespace

bool ZTimeZone::LoadFile(const char* path) {
    Clear();
    ZFile file;
    if (!file.OpenRead(path)) return false;
    uint64_t size = file.Size();
    // Bounding the size first keeps both narrowing casts to int32_t below exact.
    if (size == 0 || size > kMaxZoneFileBytes) return false;
    int32_t count = 0;
    ZBytes bytes = file.Read(int32_t(size), &count);
    return count == int32_t(size) && ReadTzif(bytes.Data(), count);
}

bool ZTimeZone::LoadNamed(const char* name, int32_t length) {
    Clear();
    if (!IsZoneName(name, length)) return false;
    ZString path = ZString::FromCString(ZSysZoneFolder());
    path.AppendChar('/');
    path.AppendData(name, length);
    return LoadFile(path.CStr());
}

void ZTimeZone::LoadLocal() {
    const char* tz = ZSysZoneVariable();
    if (!tz) {
        if (!LoadFile(ZSysLocalZoneFile())) Clear();
        return;
    }
    bool file = *tz == ':';
    const char* name = file ? tz + 1 : tz;
    // Counting stops at 256, one past the limit, so an overlong value still shows as too long to
    // LoadNamed and to the rule test.
    int32_t length = int32_t(strnlen(name, kMaxNameBytes + 1));
    // Files come before rules: "EST5EDT" is a rule only if no such zone file loads, while
    // "CET-1CEST,M3.5.0,M10.5.0/3" fails as a name on its ','. A leading ':' rules out the rule
    // reading.
    if (*name == '/' ? LoadFile(name) : LoadNamed(name, length)) return;
    if (file || length > kMaxNameBytes || !ReadRule(name, length)) Clear();
}
