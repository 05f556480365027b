// The HSTS host list: linear scans over at most 256 entries.
#include "ZHstsStore.h"

#include "ZIp.h"

#include <cstring>

namespace {

// Lower case, one trailing dot dropped (so "name." cannot walk past a
// recorded "name"); empty when the host is never subject to HSTS.
ZString FilterHost(const char* host) {
    if (!host || !*host) return ZString();
    int32_t n = ZString::StrLen(host);
    if (host[n - 1] == '.') n--;
    ZString h = ZString::FromData(host, n);
    h.MakeLower();
    if (h.IsEmpty() || h.FindChar(':') >= 0 || h.FindChar('[') >= 0 || h.FindChar(']') >= 0 ||
        ZIp::IsV4Literal(h.CStr()) || ZIp::IsV6Literal(h.CStr()))
        return ZString();
    return h;
}

// host is a strict subdomain of parent: longer by more than a dot, and
// ending with "." + parent.
bool IsSubdomainOf(const ZString& host, const ZString& parent) {
    int32_t h = host.Length(), p = parent.Length();
    return h > p + 1 && host.CStr()[h - p - 1] == '.' &&
           memcmp(host.CStr() + h - p, parent.CStr(), size_t(p)) == 0;
}

} // namespace

int32_t ZHstsStore::Find(const ZString& host) const {
    for (int32_t i = 0; i < m_count; i++)
        if (m_entries[i].host.Equals(host)) return i;
    return -1;
}

void ZHstsStore::RemoveAt(int32_t index) {
    if (index < 0 || index >= m_count) return;
    m_count--;
    if (index != m_count) m_entries[index] = static_cast<ZHstsEntry&&>(m_entries[m_count]);
    m_entries[m_count] = ZHstsEntry();
}

void ZHstsStore::Update(const char* rawHost, uint64_t maxAge, bool includeSubdomains,
                        uint64_t now) {
    ZString host = FilterHost(rawHost);
    if (host.IsEmpty()) return;
    int32_t at = Find(host);
    if (maxAge == 0) {
        RemoveAt(at);
        return;
    }
    uint64_t expiry = now + maxAge < now ? UINT64_MAX : now + maxAge;
    if (at < 0) {
        if (m_count == kCapacity) {
            int32_t oldest = 0;
            for (int32_t i = 1; i < m_count; i++)
                if (m_entries[i].expiry < m_entries[oldest].expiry) oldest = i;
            RemoveAt(oldest);
        }
        at = m_count++;
        m_entries[at].host = host;
    }
    m_entries[at].expiry = expiry;
    m_entries[at].includeSubdomains = includeSubdomains ? 1 : 0;
}

bool ZHstsStore::IsKnownHost(const char* rawHost, uint64_t now) const {
    ZString host = FilterHost(rawHost);
    if (host.IsEmpty()) return false;
    for (int32_t i = 0; i < m_count; i++) {
        const ZHstsEntry& e = m_entries[i];
        if (e.expiry <= now) continue;
        if (e.host.Equals(host) || (e.includeSubdomains && IsSubdomainOf(host, e.host)))
            return true;
    }
    return false;
}
