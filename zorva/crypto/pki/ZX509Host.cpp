/*
 * Decides whether a certificate names a given host, using the subjectAltName entries and nothing
 * else, so a certificate without that extension never matches. MatchesHost fetches the entry list
 * and then picks one of two paths. A host that parses as an IP literal goes to MatchesIp, and
 * other hosts are compared with the dNSName entries through DnsMatches, which handles wildcards.
 * Both paths walk the list with EachName and accept only its result 1, so an unreadable entry met
 * before a match means no.
 */
#include "ZAscii.h"
#include "ZDer.h"
#include "ZX509.h"

#include <cstring>

namespace ZX509 {
namespace {

constexpr int32_t kMaxEntries = 4096;
constexpr uint8_t kDnsName = 0x82;
constexpr uint8_t kIpAddress = 0x87;

bool EqualNoCase(const uint8_t* a, const char* b, int32_t length) {
    return ZAscii::EqualNoCase(reinterpret_cast<const char*>(a), b, length);
}

// "*." then at least two non-empty labels, no other '*', no trailing dot.
bool ValidWildcard(const uint8_t* p, int32_t n) {
    // The caller has already seen '*' at p[0]. "*.com" fails because no dot follows the first
    // label, while "*.example.com" passes.
    if (n < 4 || p[1] != '.' || p[2] == '.' || p[n - 1] == '.') return false;
    bool moreDots = false;
    for (int32_t i = 2; i < n; i++) {
        if (p[i] == '*') return false;
        if (p[i] == '.') {
            if (p[i - 1] == '.') return false;
            moreDots = true;
        }
    }
    return moreDots;
}

bool DnsMatches(const uint8_t* p, int32_t n, const char* host, int32_t hostLength) {
    if (p[0] == '*') {
        if (!ValidWildcard(p, n)) return false;
        const char* dot = static_cast<const char*>(memchr(host, '.', hostLength));
        if (!dot || dot == host) return false;
        int32_t rest = hostLength - static_cast<int32_t>(dot - host);
        return rest == n - 1 && EqualNoCase(p + 1, dot, rest);
    }
    if (memchr(p, '*', n)) return false;
    return n == hostLength && EqualNoCase(p, host, n);
}

// Calls `visit` for each GeneralName until it answers true: 1 then, 0 when
// none did, -1 when an entry cannot be read.
template <typename Visit>
int32_t EachName(const uint8_t* names, int32_t length, Visit visit) {
    const uint8_t* cursor = names;
    const uint8_t* end = names + length;
    for (int32_t i = 0; cursor < end && i < kMaxEntries; i++) {
        uint8_t tag;
        const uint8_t* c;
        int32_t n;
        if (!ZDer::Next(&cursor, end, &tag, &c, &n)) return -1;
        if (visit(tag, c, n)) return 1;
    }
    return 0;
}

bool MatchesIp(const uint8_t* names, int32_t length, const uint8_t* ip, int32_t ipLength,
               const char* host, int32_t hostLength) {
    bool bad = false;
    int32_t found = EachName(names, length, [&](uint8_t tag, const uint8_t* c, int32_t n) {
        if (tag != kIpAddress) return false;
        // Stops the walk with `bad` set, so a malformed address entry ends in false and not in the
        // dNSName fallback below.
        if (n != 4 && n != 16) return bad = true;
        return n == ipLength && memcmp(c, ip, n) == 0;
    });
    if (found != 0) return found == 1 && !bad;
    // Reached when no address entry matched: a dNSName holding the literal's exact text, brackets
    // and case included, is accepted too.
    return EachName(names, length, [&](uint8_t tag, const uint8_t* c, int32_t n) {
               return tag == kDnsName && n < 256 && n == hostLength && memcmp(c, host, n) == 0;
           }) == 1;
}

} // namespace

bool MatchesHost(const uint8_t* cert, int32_t length, const char* host, int32_t hostLength) {
    if (!cert || !host || hostLength <= 0) return false;
    const uint8_t* names;
    int32_t namesLength;
    if (!GetSubjectAltName(cert, length, &names, &namesLength)) return false;
    uint8_t ip[16];
    int32_t ipLength;
    if (ParseIpLiteral(host, hostLength, ip, &ipLength)) {
        return MatchesIp(names, namesLength, ip, ipLength, host, hostLength);
    }
    // A host of "*.example.com" would otherwise match the same wildcard entry.
    if (memchr(host, '*', hostLength)) return false;
    return EachName(names, namesLength, [&](uint8_t tag, const uint8_t* c, int32_t n) {
               // DnsMatches reads p[0], so empty entries must be dropped first.
               return tag == kDnsName && n > 0 && n < 256 && DnsMatches(c, n, host, hostLength);
           }) == 1;
}

} // namespace ZX509
