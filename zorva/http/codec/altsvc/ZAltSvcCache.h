// Alternative services (RFC 7838) advertised in Alt-Svc headers, per origin,
// for one HTTP client; in memory only. Times are Unix seconds from the caller.
#pragma once

#include "ZString.h"

#include <cstdint>

struct ZAltSvcEntry {
    ZString origin;     // lower-case host ":" decimal port
    ZString protocolId; // as advertised
    ZString host;       // lower case; the origin's host when none was given
    uint16_t port = 0;
    uint64_t expiry = 0; // no longer applies from this second
};

struct ZAltSvcAlternative {
    ZString protocolId;
    ZString host; // as written, brackets of an IPv6 literal kept; may be empty
    uint16_t port = 0;
    uint32_t ma = 86400;
};

class ZAltSvcCache {
public:
    static constexpr int32_t kCapacity = 128;
    static constexpr int32_t kMaxPerHeader = 16;

    ZAltSvcCache() = default;
    ZAltSvcCache(const ZAltSvcCache&) = delete;
    ZAltSvcCache& operator=(const ZAltSvcCache&) = delete;

    // Records the header of a response from host:port. "clear" drops the
    // origin's entries; a list with at least one valid alternative replaces
    // them; a value with none leaves them alone.
    void Store(const char* host, uint16_t port, const char* value, uint64_t now);
    // The origin's first unexpired entry with the wanted protocol id (exact
    // bytes), else its first unexpired entry. False when there is none.
    bool Lookup(const char* host, uint16_t port, const char* wantedProtocol, ZString* protocolId,
                ZString* altHost, uint16_t* altPort, uint64_t now) const;

    // Parses a field value into at most `maximum` alternatives; *clear is
    // set for a value that is only "clear". Returns the count stored.
    static int32_t ParseHeader(const char* value, ZAltSvcAlternative* alternatives, int32_t maximum,
                               bool* clear);
    // One alt-value: protocol id "=" quoted alt-authority, then parameters.
    static bool ParseAlternative(const char* text, int32_t length, ZAltSvcAlternative* out);

    static ZString LowerCopy(const char* bytes, int32_t length);
    static ZString PortText(uint32_t value);
    // A counted token equal to a lower-case literal, ignoring ASCII case.
    static bool TokenEquals(const char* token, int32_t length, const char* lowerLiteral);

    int32_t Count() const { return m_count; }
    const ZAltSvcEntry& At(int32_t index) const { return m_entries[index]; }

private:
    void RemoveAt(int32_t index);
    void RemoveOrigin(const ZString& origin);
    void Append(const ZString& origin, const ZString& originHost, const ZAltSvcAlternative& alt,
                uint64_t now);

    ZAltSvcEntry m_entries[kCapacity];
    int32_t m_count = 0;
};
