// Alt-Svc field values parsed, stored and looked up: no crash, at most 16
// alternatives, every stored port from 1 to 65535.
#include "ZAltSvcCache.h"

#include <cstdint>
#include <cstdlib>
#include <string>

// Runs the input through the parser directly, then stores the same text in a fresh cache, so the
// parser's count bounds what the cache may hold.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string value(reinterpret_cast<const char*>(data), size);
    ZAltSvcAlternative alts[ZAltSvcCache::kMaxPerHeader];
    bool clear = false;
    int32_t n = ZAltSvcCache::ParseHeader(value.c_str(), alts, ZAltSvcCache::kMaxPerHeader, &clear);
    if (n < 0 || n > ZAltSvcCache::kMaxPerHeader || (clear && n != 0)) abort();
    for (int32_t i = 0; i < n; i++)
        if (alts[i].port == 0 || alts[i].protocolId.IsEmpty()) abort();
    ZAltSvcCache cache;
    cache.Store("example.com", 443, value.c_str(), 1000);
    cache.Store("example.com", 443, value.c_str(), 2000);
    // Both stores name the same origin and value, so entries must not pile up: with n = 2, a count
    // of 4 would abort.
    if (cache.Count() > n) abort();
    ZString id, host;
    uint16_t port = 0;
    if (cache.Lookup("example.com", 443, "h2", &id, &host, &port, 1500) && port == 0) abort();
    return 0;
}
