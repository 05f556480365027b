// The byte exchanges of the SOCKS4/4a and SOCKS5 (RFC 1928, with RFC 1929
// login) handshakes, over any byte transport: the stream after it has
// connected to the proxy, or memory in tests and fuzzing. All multi-byte
// numbers are big-endian.
#pragma once

#include <cstdint>

#include "ZNetDeadline.h"

// The transport of one handshake. Reads behave as ZTcpStream::Read (count,
// 0 at end, negative error, -2 time-out); writes as ZTcpStream::Write.
struct ZSocksIo {
    void* context;
    int32_t (*write)(void* context, const uint8_t* data, int32_t length);
    int32_t (*read)(void* context, uint8_t* buffer, int32_t length, uint32_t timeoutMs);
    ZNetDeadline deadline; // unset: none
};

enum ZSocksOutcome : int32_t {
    kZSocksOk = 0,
    kZSocksFailed = 1,   // refused, malformed, short write, failed read
    kZSocksTimedOut = 2, // the deadline passed (also a read that timed out)
};

struct ZSocks5Login {
    const char* username; // null: no credentials offered
    const char* password;
};

// Largest requests: SOCKS4a with a 255-byte user id and host name; SOCKS5
// connect with a 255-byte name; the login with two 255-byte fields.
constexpr int32_t kZSocks4MaxRequest = 8 + 255 + 1 + 255 + 1;
constexpr int32_t kZSocks5MaxRequest = 4 + 1 + 255 + 2;
constexpr int32_t kZSocks5MaxLogin = 3 + 255 + 255;

// Exactly four non-empty runs of decimal digits, each at most 255 (leading
// zeros allowed), separated by full stops, nothing else.
bool ZSocksDottedIpv4(const char* text, uint8_t out[4]);

// The SOCKS4 request for an IPv4 address, or SOCKS4a (address 0.0.0.1 and
// the host name) when ipv4 is null; the user id may be null. Length, 0 when
// a field is over 255 bytes.
int32_t ZSocks4BuildRequest(uint8_t* out, const char* host, uint16_t port, const uint8_t* ipv4,
                            const char* userId);
// The SOCKS5 connect request: a dotted IPv4 literal as type 1, an IPv6
// literal as type 4, anything else as a name (type 3). 0 for a name over
// 255 bytes.
int32_t ZSocks5BuildConnect(uint8_t* out, const char* host, uint16_t port);
// The login request; 0 unless both fields have 1 to 255 bytes.
int32_t ZSocks5BuildLogin(uint8_t* out, const char* username, const char* password);
// Whether a login would offer credentials: a username is given and the
// username or the password is not empty.
bool ZSocks5OffersLogin(const ZSocks5Login& login);

// Sends the request, then reads the 8-byte reply, which must start 00 5A.
ZSocksOutcome ZSocks4Exchange(ZSocksIo* io, const uint8_t* request, int32_t length);
// Greeting, method selection, the login when chosen, the connect request
// and its reply with the bound address read and discarded. The login
// buffer is wiped as soon as it is sent.
ZSocksOutcome ZSocks5Exchange(ZSocksIo* io, const ZSocks5Login& login, const uint8_t* connect,
                              int32_t connectLength);
