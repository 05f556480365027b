// Handshake messages as the scripted TLS peer (the server side of the TLS
// tests) reads and writes them: a reader of the client's ClientHello and
// builders of the server's messages. Kept apart from the client's codecs so
// that the peer does not merely mirror the code it tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ztest {

using TlsBytes = std::vector<uint8_t>;

void PutU8(TlsBytes* out, uint32_t value);
void PutU16(TlsBytes* out, uint32_t value);
void PutU24(TlsBytes* out, uint32_t value);
void PutBytes(TlsBytes* out, const TlsBytes& bytes);
// A block behind a big-endian length of `prefix` bytes.
void PutBlock(TlsBytes* out, int prefix, const TlsBytes& bytes);
TlsBytes Ascii(const std::string& text);

// A handshake message: type, 24-bit length, body.
TlsBytes HandshakeMessage(uint8_t type, const TlsBytes& body);
// One extension: type, 16-bit length, body.
TlsBytes Extension(uint16_t type, const TlsBytes& body);

// A NewSessionTicket the peer hands out after its handshake (no
// extensions).
struct TlsPeerTicket {
    uint32_t lifetime = 7200; // seconds
    uint32_t ageAdd = 0x01020304;
    TlsBytes nonce = {0};
    TlsBytes ticket = {'p', 'e', 'e', 'r', '-', 't', 'i', 'c', 'k', 'e', 't'};
};
// The NewSessionTicket message with its header, e.g. to follow the server
// Finished inside a flight.
TlsBytes NewSessionTicket(const TlsPeerTicket& ticket);

struct TlsClientShare {
    uint16_t group = 0;
    TlsBytes key;
};

// What the peer needs of a ClientHello.
struct TlsClientHello {
    TlsBytes message; // with its header
    TlsBytes random;
    TlsBytes sessionId;
    std::vector<uint16_t> suites;
    std::vector<uint16_t> versions;
    std::vector<uint16_t> groups;
    std::vector<uint16_t> schemes;
    std::vector<TlsClientShare> shares;
    std::vector<std::string> alpn;
    std::string serverName;
    bool statusRequest = false;
    std::vector<TlsBytes> pskIdentities;
    std::vector<TlsBytes> pskBinders;
    size_t pskBindersAt = 0; // offset of the binders list in `message`, 0 without PSK
    TlsBytes cookie;         // the cookie extension's cookie, empty without one
    std::vector<uint16_t> extensionOrder;

    // False for anything the peer cannot read.
    bool Parse(const TlsBytes& wholeMessage);
    const TlsClientShare* Share(uint16_t group) const;
};

} // namespace ztest
