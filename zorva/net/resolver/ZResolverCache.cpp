// The answers: literals, the 60-second cache, and the blocking lookup that
// fills it.
#include "ZNetLookup.h"
#include "ZResolveRequest.h"
#include "ZResolverSeams.h"
#include "ZResolverService.h"
#include "ZSysClock.h"

#include <atomic>
#include <cstring>

namespace {

// Null selects the system's own lookup; likewise for the clock below.
std::atomic<ZResolverLookupFn> gLookup{nullptr};
std::atomic<ZResolverClockFn> gClock{nullptr};

// Both storing and finding entries use this clock, so a replaced clock also controls when they
// expire.
uint64_t Now() {
    ZResolverClockFn clock = gClock.load(std::memory_order_acquire);
    return clock ? clock() : ZSysMonotonicMs();
}

// Asks for all families, so one cached answer can serve any later filter.
ZSocketAddressList* SystemLookup(const char* host) {
    ZResolverLookupFn lookup = gLookup.load(std::memory_order_acquire);
    return lookup ? lookup(host) : ZNetGetAddrInfo(host, 0, 0);
}

bool Matches(const ZSocketAddress& a, int32_t family) {
    return family != 4 && family != 6 ? a.kind != 0 : a.kind == family;
}

// The addresses of the filter's family, in order, at most capacity.
int32_t CopyFamily(const ZSocketAddress* in, int32_t count, int32_t family, ZSocketAddress* out,
                   int32_t capacity) {
    int32_t n = 0;
    for (int32_t i = 0; i < count && n < capacity; ++i)
        if (Matches(in[i], family)) out[n++] = in[i];
    return n;
}

// Equal ignores ports, so the same address with another port is a duplicate.
bool AlreadyHas(const ZSocketAddress* list, int32_t count, const ZSocketAddress& a) {
    for (int32_t i = 0; i < count; ++i)
        if (ZSocketAddress::Equal(list[i], a)) return true;
    return false;
}

// The target must hold kMaxHostLength + 1 bytes.
void CopyHost(char* to, const char* from) {
    size_t n = strnlen(from, ZResolver::kMaxHostLength);
    memcpy(to, from, n);
    to[n] = 0;
}

} // namespace

void ZResolverSetLookupForTest(ZResolverLookupFn lookup) {
    gLookup.store(lookup, std::memory_order_release);
}

void ZResolverSetClockForTest(ZResolverClockFn clock) {
    gClock.store(clock, std::memory_order_release);
}

// True ends the lookup even when *count is 0; false sends the caller to the worker. The capacity
// must be at least 1, since a literal is written without checking it.
bool ZResolverService::LookupFast(const char* host, int32_t family, ZSocketAddress* out,
                                  int32_t capacity, int32_t* count) {
    *count = 0;
    ZSocketAddress literal;
    if (ZSocketAddress::Parse(&literal, host, 0)->kind != 0) {
        if ((family == 4 || family == 6) && literal.kind != family) return true;
        out[0] = literal;
        *count = 1;
        return true;
    }
    ZResolverService* service = Instance();
    if (!service || kCacheTtlMs == 0) return false;
    *count = service->FindCached(host, family, out, capacity);
    // A cached name with no address of the wanted family counts as a miss.
    return *count > 0;
}

int32_t ZResolverService::FindCached(const char* host, int32_t family, ZSocketAddress* out,
                                     int32_t capacity) {
    uint64_t now = Now();
    ZMutexLock guard(&m_cacheMutex);
    for (const ZResolverCacheEntry& e : m_cache) {
        // An entry stored at 1000 expires at 61000: it still answers at 60999 but not at 61000.
        // Entries never filled have expiry 0 and are passed over. Names are compared byte by byte,
        // so a different letter case is a different name.
        if (now >= e.expiry || strcmp(e.host, host) != 0) continue;
        return CopyFamily(e.addresses, e.count, family, out, capacity);
    }
    return 0;
}

// The count must not exceed kMaxAddresses, the size of an entry's array.
void ZResolverService::StoreCached(const char* host, const ZSocketAddress* addresses,
                                   int32_t count) {
    uint64_t now = Now();
    ZMutexLock guard(&m_cacheMutex);
    ZResolverCacheEntry* slot = nullptr;
    for (ZResolverCacheEntry& e : m_cache) {
        if (now < e.expiry && strcmp(e.host, host) == 0) {
            slot = &e;
            break;
        }
        // Without a live entry for the name, the lowest expiry is replaced: an unused entry (0)
        // first, otherwise the one stored longest ago.
        if (!slot || e.expiry < slot->expiry) slot = &e;
    }
    CopyHost(slot->host, host);
    memcpy(slot->addresses, addresses, sizeof(ZSocketAddress) * size_t(count));
    slot->count = count;
    slot->expiry = now + kCacheTtlMs;
}

// Can block for as long as the system lookup takes, and holds no cache lock during it. The outcome
// is left in the request's success, count and results.
void ZResolverService::LookupBlocking(ZResolveRequest* request) {
    request->success = 0;
    request->count = 0;
    ZSocketAddress found[ZResolver::kMaxAddresses];
    int32_t n = 0;
    ZSocketAddress literal;
    if (ZSocketAddress::Parse(&literal, request->host, 0)->kind != 0) {
        found[n++] = literal;
    } else {
        ZSocketAddressList* list = SystemLookup(request->host);
        for (ZSocketAddressList* node = list; node && n < ZResolver::kMaxAddresses;
             node = node->next) {
            // Repeated addresses are dropped so that they do not use up the 16 places.
            if (node->address.kind == 0 || AlreadyHas(found, n, node->address)) continue;
            found[n] = node->address;
            found[n++].port = 0;
        }
        ZSocketAddressList::Free(list);
        // Stored before the family filter is applied, so a request for IPv4 also caches the IPv6
        // addresses. Empty answers are not cached, and the next request asks again.
        if (n > 0 && kCacheTtlMs != 0) StoreCached(request->host, found, n);
    }
    request->count =
        CopyFamily(found, n, request->family, request->results, ZResolver::kMaxAddresses);
    // A name with addresses only of the other family fails here, although its addresses were
    // cached.
    request->success = request->count > 0;
}
