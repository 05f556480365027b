// URLs from callers and redirects: parsing, redirect resolution and the
// HTTPS upgrade end with a result, never a crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ZHttpRedirect.h"
#include "ZHttpUrl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 8192) return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    ZHttpUrl url;
    if (ZHttpParseUrl(text.c_str(), &url)) {
        if (url.host.IsEmpty() || url.port == 0 || url.target.IsEmpty()) __builtin_trap();
    }
    size_t cut = text.find('\n');
    std::string base = cut == std::string::npos ? "http://a.example/b/c" : text.substr(0, cut);
    std::string reference = cut == std::string::npos ? text : text.substr(cut + 1);
    ZString resolved = ZHttpResolveRedirect(base.c_str(), reference.c_str());
    ZHttpUpgradeToHttps(resolved.CStr());
    ZHttpUpgradeToHttps(text.c_str());
    ZHstsPreloadMatch(text.c_str());
    return 0;
}
