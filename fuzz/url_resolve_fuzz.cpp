// A base and a reference (split at the first newline) resolved and their
// dot segments removed: nothing may crash, and the result splits and
// recomposes to itself.
#include "ZUrl.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.substr(0, text.find('\0'));
    size_t nl = text.find('\n');
    std::string base = text.substr(0, nl);
    std::string ref = nl == std::string::npos ? std::string() : text.substr(nl + 1);
    ZString resolved = ZUrl::Resolve(base.c_str(), ref.c_str());
    ZUrlParts parts;
    if (!ZUrl::Split(resolved.CStr(), &parts)) abort();
    ZString again = ZUrl::Compose(parts);
    if (!again.Equals(resolved)) abort();
    ZString path = ZUrl::RemoveDotSegments(ref.c_str());
    if (path.Length() > int32_t(ref.size())) abort();
    return 0;
}
