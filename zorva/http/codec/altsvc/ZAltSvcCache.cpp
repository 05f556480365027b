// The per-origin alternative list: at most 128 entries, the one that expires
// first making room.
#include "ZAltSvcCache.h"

namespace {

// Store and Lookup both build their key here, so "Example.com" and "example.com" with port 443
// meet at "example.com:443".
ZString OriginKey(const char* host, uint16_t port) {
    ZString key = ZAltSvcCache::LowerCopy(host, ZString::StrLen(host));
    key.AppendChar(':');
    key.Append(ZAltSvcCache::PortText(port));
    return key;
}

} // namespace

// Fills the hole with the last entry, so nothing is shifted but the array order is not kept. The
// index must be below m_count.
void ZAltSvcCache::RemoveAt(int32_t index) {
    m_count--;
    if (index != m_count) m_entries[index] = static_cast<ZAltSvcEntry&&>(m_entries[m_count]);
    // Clearing the vacated slot drops its strings, so slots from m_count on hold default entries.
    m_entries[m_count] = ZAltSvcEntry();
}

void ZAltSvcCache::RemoveOrigin(const ZString& origin) {
    for (int32_t i = 0; i < m_count;) {
        if (m_entries[i].origin.Equals(origin))
            RemoveAt(i); // the moved-in last entry is looked at next
        else
            i++;
    }
}

void ZAltSvcCache::Append(const ZString& origin, const ZString& originHost,
                          const ZAltSvcAlternative& alt, uint64_t now) {
    // The full table gives up the entry with the lowest expiry, so entries already expired go
    // before live ones. On a tie the lowest index goes.
    if (m_count == kCapacity) {
        int32_t first = 0;
        for (int32_t i = 1; i < m_count; i++)
            if (m_entries[i].expiry < m_entries[first].expiry) first = i;
        RemoveAt(first);
    }
    ZAltSvcEntry& e = m_entries[m_count++];
    e.origin = origin;
    e.protocolId = alt.protocolId;
    // An alternative written as ":443" has an empty host and means the same host on another port.
    e.host = alt.host.IsEmpty() ? originHost : LowerCopy(alt.host.CStr(), alt.host.Length());
    e.port = alt.port;
    // A sum that wraps below now is held at the largest value instead of expiring at once.
    e.expiry = now + alt.ma < now ? UINT64_MAX : now + alt.ma;
}

void ZAltSvcCache::Store(const char* host, uint16_t port, const char* value, uint64_t now) {
    if (!host || !*host || !value) return;
    ZString origin = OriginKey(host, port);
    ZAltSvcAlternative alts[kMaxPerHeader];
    bool clear = false;
    // Parsing comes before any removal, so a value without a valid alternative leaves the origin's
    // earlier entries in place.
    int32_t count = ParseHeader(value, alts, kMaxPerHeader, &clear);
    if (!clear && count == 0) return;
    RemoveOrigin(origin);
    if (clear) return;
    ZString originHost = LowerCopy(host, ZString::StrLen(host));
    for (int32_t i = 0; i < count; i++)
        Append(origin, originHost, alts[i], now);
}

bool ZAltSvcCache::Lookup(const char* host, uint16_t port, const char* wanted, ZString* protocolId,
                          ZString* altHost, uint16_t* altPort, uint64_t now) const {
    if (!host || !*host) return false;
    ZString origin = OriginKey(host, port);
    const ZAltSvcEntry* found = nullptr;
    for (int32_t i = 0; i < m_count; i++) {
        const ZAltSvcEntry& e = m_entries[i];
        // An entry stored at 1000 with an ma of 60 expires at 1060 and is last found at 1059; an
        // ma of 0 is never found. Expired entries are passed over here, not removed, since the
        // method is const.
        if (e.expiry <= now || !e.origin.Equals(origin)) continue;
        // The first live entry is the fallback while the search goes on. With "h3" then "h2"
        // stored, asking for "h2" gives the second and asking for an id not listed gives the
        // first.
        if (!found) found = &e;
        if (!wanted) break;
        if (e.protocolId.Compare(wanted) == 0 && e.protocolId.Length() == ZString::StrLen(wanted)) {
            found = &e;
            break;
        }
    }
    if (!found) return false;
    // Each output is optional, and none is touched when the lookup fails.
    if (protocolId) *protocolId = found->protocolId;
    if (altHost) *altHost = found->host;
    if (altPort) *altPort = found->port;
    return true;
}
