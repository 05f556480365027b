// The jar's records: slots, lookup, removal and domain matching.
#include "ZCookieJar.h"

#include "ZAlloc.h"
#include "ZAscii.h"

#include <cstring>
#include <new>

namespace {

// ":" anywhere, or digits and dots only with exactly three dots.
bool IsIpAddress(const char* host, size_t n) {
    if (memchr(host, ':', n)) return true;
    int dots = 0;
    for (size_t i = 0; i < n; i++) {
        if (host[i] == '.')
            dots++;
        else if (host[i] < '0' || host[i] > '9')
            return false;
    }
    return dots == 3;
}

} // namespace

ZCookieJar::~ZCookieJar() {
    if (!m_cookies) return;
    // AllocSlot constructs all kCapacity records at once, so all are destroyed, not just the first
    // m_count.
    for (int32_t i = 0; i < kCapacity; i++)
        m_cookies[i].~ZCookie();
    ZFree(m_cookies);
}

bool ZCookieJar::DomainMatch(const char* host, const char* domain) {
    if (!host || !domain) return false;
    size_t h = strlen(host), d = strlen(domain);
    if (h == d && memcmp(host, domain, h) == 0) return true;
    return d > 0 && d < h && memcmp(host + h - d, domain, d) == 0 && host[h - d - 1] == '.' &&
           !IsIpAddress(host, h);
}

bool ZCookieJar::HasPrefix(const char* name, const char* prefix) {
    return ZAscii::StartsWithNoCase(name, int32_t(strlen(name)), prefix);
}

void ZCookieJar::CopyCookie(ZCookie* target, const ZCookie& source) {
    *target = source;
}

// hostOnly is not part of the key, so a host-only cookie and a Domain cookie with equal name,
// domain and path share one record.
int32_t ZCookieJar::Find(const ZString& name, const ZString& domain, const ZString& path) const {
    for (int32_t i = 0; i < m_count; i++) {
        const ZCookie& c = m_cookies[i];
        if (c.name.Equals(name) && c.domain.Equals(domain) && c.path.Equals(path)) return i;
    }
    return -1;
}

void ZCookieJar::RemoveAt(int32_t index) {
    // StoreSetCookie passes Find's -1 straight in and relies on this being a no-op.
    if (index < 0 || index >= m_count) return;
    for (int32_t i = index; i + 1 < m_count; i++)
        m_cookies[i] = static_cast<ZCookie&&>(m_cookies[i + 1]);
    m_count--;
    m_cookies[m_count] = ZCookie();
}

void ZCookieJar::PurgeExpired(int64_t now) {
    int32_t kept = 0;
    for (int32_t i = 0; i < m_count; i++) {
        // With expiries 0, 50 and 200 at now = 100, slots 0 and 2 stay and move to 0 and 1.
        if (m_cookies[i].expiry != 0 && m_cookies[i].expiry <= now) continue;
        if (kept != i) m_cookies[kept] = static_cast<ZCookie&&>(m_cookies[i]);
        kept++;
    }
    for (int32_t i = kept; i < m_count; i++)
        m_cookies[i] = ZCookie();
    m_count = kept;
}

int32_t ZCookieJar::AllocSlot() {
    if (!m_cookies) {
        void* block = ZMalloc(uint64_t(kCapacity) * sizeof(ZCookie));
        // m_cookies stays null, so the next call tries again.
        if (!block) return -1;
        m_cookies = static_cast<ZCookie*>(block);
        for (int32_t i = 0; i < kCapacity; i++)
            new (&m_cookies[i]) ZCookie();
    }
    if (m_count < kCapacity) {
        m_cookies[m_count] = ZCookie();
        return m_count++;
    }
    // A full jar reuses the slot with the lowest creation number; m_count stays 400.
    int32_t oldest = 0;
    for (int32_t i = 1; i < m_count; i++)
        if (m_cookies[i].creation < m_cookies[oldest].creation) oldest = i;
    m_cookies[oldest] = ZCookie();
    return oldest;
}
