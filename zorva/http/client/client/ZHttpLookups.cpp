// Where a connection really goes: resolve overrides and Alt-Svc alternatives.
#include "ZHttpClient.h"
#include "ZHttpOwned.h"
#include "ZHttpText.h"
#include "ZTime.h"

#include <cstdlib>
#include <cstring>

// Stops at the first character that is not a digit, so an empty or non-numeric field gives 0. The
// check on n keeps the sum from overflowing: "1234567" ends at 123456, which is still above 65535
// and so still recognisable as no port.
static uint32_t FieldNumber(const char* at, int32_t length) {
    uint32_t n = 0;
    for (int32_t i = 0; i < length && at[i] >= '0' && at[i] <= '9' && n < 100000; i++)
        n = n * 10 + uint32_t(at[i] - '0');
    return n;
}

// Each line holds host, port, address and target port, separated by tabs, and the first line that
// matches wins. The outputs are written only on a match.
bool ZHttpClient::LookupResolveOverride(const char* host, uint16_t port, ZString* address,
                                        uint16_t* outPort) const {
    const char* at = resolveOverrides.CStr();
    const char* end = at + resolveOverrides.Length();
    int32_t hostLength = ZString::StrLen(host);
    while (at < end) {
        const char* lineEnd = static_cast<const char*>(memchr(at, '\n', size_t(end - at)));
        if (!lineEnd) lineEnd = end;
        const char* field[4];
        int32_t length[4];
        int32_t count = 0;
        for (const char* f = at; count < 4;) {
            const char* tab = f;
            while (tab < lineEnd && *tab != '\t')
                tab++;
            // The fourth field also ends at a tab, so anything after it on the line is ignored.
            field[count] = f;
            length[count++] = int32_t(tab - f);
            if (tab >= lineEnd) break;
            f = tab + 1;
        }
        at = lineEnd + 1;
        if (count < 4 || length[0] != hostLength || !ZHttpEqualNoCase(field[0], host, hostLength))
            continue;
        uint32_t linePort = FieldNumber(field[1], length[1]);
        // A port field of 0, empty or not a number matches every port.
        if (linePort != 0 && linePort != port) continue;
        *address =
            length[2] > 0 ? ZString::FromData(field[2], length[2]) : ZString::FromCString(host);
        // An empty address keeps the host's own name and an unusable target port keeps the
        // caller's, so each field can be overridden alone.
        uint32_t to = FieldNumber(field[3], length[3]);
        *outPort = to == 0 || to > 65535 ? port : uint16_t(to);
        return true;
    }
    return false;
}

// altHost and altPort are set only when this returns true; otherwise the caller goes on to the
// origin itself.
bool ZHttpClient::LookupAltSvc(const char* host, uint16_t port, ZString* altHost,
                               uint16_t* altPort) {
    if (!altSvcEnabled || !m_altSvc || http2Mode == 0) return false;
    ZString protocol, foundHost;
    uint16_t foundPort = 0;
    if (!m_altSvc->Lookup(host, port, "h2", &protocol, &foundHost, &foundPort,
                          uint64_t(ZTime::NowUnix())))
        return false;
    if (protocol.Compare("h2") != 0 || foundHost.IsEmpty() || foundPort == 0) return false;
    // An alternative that names the origin again is no detour, so it counts as none found.
    if (foundPort == port && foundHost.CompareNoCase(host) == 0) return false;
    *altHost = foundHost;
    *altPort = foundPort;
    return true;
}
