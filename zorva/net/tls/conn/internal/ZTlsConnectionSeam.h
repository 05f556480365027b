// A seam for tests and benchmarks: puts a connection into the state a
// completed handshake leaves (a stream and application keys) and reads
// back what the options stored. Product code never uses it.
#pragma once

#include "ZTls12.h"
#include "ZTls12Handshake.h"
#include "ZTls13.h"
#include "ZTlsConnection.h"

#include <cstring>

struct ZTlsConnectionSeam {
    // Takes over a connected stream and the application keys of `suite`.
    static void Establish(ZTlsConnection* c, ZTcpStream* stream, uint16_t suite,
                          const ZTls13Epoch& application) {
        c->m_stream = stream;
        c->m_connected = 1;
        c->m_suite = suite;
        c->m_hashLength = ZTls13::SuiteHashLength(suite) == 48 ? 48 : 32;
        c->m_application = application;
    }
    static ZTls13Epoch& Application(ZTlsConnection* c) { return c->m_application; }
    // The handshake up to the accepted ServerHello, over a connected stream;
    // the server name is the peer name (port 0).
    static bool RunHello13(ZTlsConnection* c, ZTcpStream* stream, const char* serverName,
                           uint32_t timeoutMs) {
        c->m_stream = stream;
        c->m_peerName.AssignCString(serverName);
        c->ComputeTicketBinding(serverName);
        return c->GenerateKeys13() && c->SendClientHello13(serverName) &&
               c->ReceiveServerHello13(ZNetDeadline::In(timeoutMs));
    }
    // The rest of the handshake without the server's authentication; on
    // success the connection is connected with application keys.
    static bool RunFlights13(ZTlsConnection* c, uint32_t timeoutMs) {
        bool ok = c->ReceiveServerFlight13(ZNetDeadline::In(timeoutMs)) && c->SendClientFlight13();
        c->m_connected = ok ? 1 : 0;
        return ok;
    }
    // The same with the server's authentication between the flights, as the
    // handshake runs it; false leaves the result state it set.
    static bool RunVerifiedFlights13(ZTlsConnection* c, const char* serverName,
                                     uint32_t timeoutMs) {
        bool ok = c->ReceiveServerFlight13(ZNetDeadline::In(timeoutMs)) &&
                  c->VerifyServer13(serverName) && c->SendClientFlight13();
        c->m_connected = ok ? 1 : 0;
        return ok;
    }
    // The TLS 1.2 server flight from bytes already received (no stream),
    // answering a ClientHello with the given random, then the server's
    // authentication and our key exchange; false leaves the result state.
    static bool RunServerFlight12(ZTlsConnection* c, const uint8_t clientRandom[32],
                                  const uint8_t* flight, int32_t length, const char* serverName) {
        ZTls12Handshake h;
        memcpy(h.clientRandom, clientRandom, 32);
        uint8_t hello[600];
        int32_t helloLength =
            ZTls12::WriteClientHello(clientRandom, serverName, int32_t(strlen(serverName)), hello,
                                     int32_t(sizeof hello), nullptr, 0);
        return ZTls12Handshake::Append(&h.messages, &h.messageBytes, hello, helloLength) &&
               FeedInput(c, flight, length) && c->ReceiveFlight12(&h, ZNetDeadline()) &&
               c->VerifyServer12(&h, serverName) && c->DeriveKeys12(&h);
    }
    // Client randomness from `seed` instead of the system, for reproducible
    // handshakes (fuzz targets, benchmarks).
    static void FixRandom(ZTlsConnection* c, const uint8_t seed[32]) {
        memcpy(c->m_fixedRandomSeed, seed, 32);
        c->m_fixedRandom = 1;
        c->m_fixedRandomCounter = 0;
    }
    // The client's first flight without a stream: keys and the ClientHello
    // record in *record; the ServerHello is then fed with FeedInput.
    static bool PrepareHello13(ZTlsConnection* c, const char* serverName, ZBytes* record) {
        c->m_peerName.AssignCString(serverName);
        c->ComputeTicketBinding(serverName);
        return c->GenerateKeys13() && c->BuildClientHello13(serverName, record);
    }
    // What PrepareHello13 left in `from`, into a fresh connection: fuzz
    // targets prepare once and run each input on a copy.
    static void CopyHello13(const ZTlsConnection* from, ZTlsConnection* to) {
        memcpy(to->m_x25519Private, from->m_x25519Private, 32);
        memcpy(to->m_p256Private, from->m_p256Private, 32);
        memcpy(to->m_mlkemDecapsulationKey, from->m_mlkemDecapsulationKey, 2400);
        memcpy(to->m_clientRandom, from->m_clientRandom, 32);
        memcpy(to->m_ticketBinding, from->m_ticketBinding, 32);
        to->m_hybridShareGenerated = from->m_hybridShareGenerated;
        to->m_clientHello = from->m_clientHello;
        to->m_peerName = from->m_peerName;
    }
    // The receive steps alone, on what FeedInput gave (no stream: nothing more comes).
    static bool ReceiveServerHello13(ZTlsConnection* c) {
        return c->ReceiveServerHello13(ZNetDeadline());
    }
    static bool ReceiveServerFlight13(ZTlsConnection* c) {
        return c->ReceiveServerFlight13(ZNetDeadline());
    }
    static const ZBytes& ClientHello(const ZTlsConnection* c) { return c->m_clientHello; }
    static bool CheckPinnedKeys(const ZTlsConnection* c, const uint8_t* leaf, int32_t length) {
        return c->CheckPinnedKeys(leaf, length);
    }
    static bool HybridNegotiated(const ZTlsConnection* c) {
        return c->m_hybridShareNegotiated != 0;
    }
    static bool PskAccepted(const ZTlsConnection* c) { return c->m_pskAccepted != 0; }
    // The group a HelloRetryRequest asked for; 0 when none came.
    static uint16_t RetryGroup(const ZTlsConnection* c) { return c->m_retryGroup; }
    // What a completed handshake leaves for storing tickets.
    static void SetResumption(ZTlsConnection* c, const uint8_t* master, int32_t hashLength,
                              const char* peerName, uint16_t peerPort) {
        memcpy(c->m_resumptionMaster, master, size_t(hashLength));
        c->m_hashLength = hashLength;
        c->m_resumptionValid = 1;
        c->m_peerName.AssignCString(peerName);
        c->m_peerPort = peerPort;
    }
    static void ComputeTicketBinding(ZTlsConnection* c, const char* serverName) {
        c->ComputeTicketBinding(serverName);
    }
    static const uint8_t* TicketBinding(const ZTlsConnection* c) { return c->m_ticketBinding; }
    static bool TicketStored(const ZTlsConnection* c) { return c->m_ticketStored != 0; }
    // Appends bytes to the input buffer as if the stream had delivered them.
    static bool FeedInput(ZTlsConnection* c, const uint8_t* data, int32_t length) {
        if (length <= 0) return true;
        int32_t total = c->m_inputCount + length;
        if (c->m_input.Size() < total && !c->m_input.Resize(total)) return false;
        memcpy(c->m_input.WritableData() + c->m_inputCount, data, size_t(length));
        c->m_inputCount = total;
        return true;
    }
    static ZTls13Epoch& Handshake(ZTlsConnection* c) { return c->m_handshake; }
    static uint8_t* HandshakeSecret(ZTlsConnection* c) { return c->m_handshakeSecret; }
    static uint8_t* X25519Private(ZTlsConnection* c) { return c->m_x25519Private; }
    static uint8_t* RetryPrivate(ZTlsConnection* c) { return c->m_retryPrivate; }
    static bool HasStream(const ZTlsConnection* c) { return c->m_stream != nullptr; }
    static int32_t AlpnCount(const ZTlsConnection* c) { return c->m_alpnCount; }
    static const char* Alpn(const ZTlsConnection* c, int32_t i) { return c->m_alpn[i].CStr(); }
    static void SetNegotiatedAlpn(ZTlsConnection* c, const char* name) {
        c->m_negotiatedAlpn.AssignCString(name);
    }
    static int32_t SuiteCount(const ZTlsConnection* c) { return c->m_suiteCount; }
    static uint16_t Suite(const ZTlsConnection* c, int32_t i) { return c->m_suites[i]; }
    static const char* PinnedKeys(const ZTlsConnection* c) { return c->m_pinnedKeys.CStr(); }
    static bool Insecure(const ZTlsConnection* c) { return c->m_insecure != 0; }
    static bool UseSystemTrustStore(const ZTlsConnection* c) {
        return c->m_useSystemTrustStore != 0;
    }
    // The clock of the certificate checks, in 100 ns units since 1601 (0:
    // the real one again). The system store's chain check keeps its own.
    static void SetClock(ZTlsConnection* c, uint64_t fileTime) { c->m_clockFileTime = fileTime; }
    static int32_t TrustAnchorCount(const ZTlsConnection* c) { return c->m_trustStore.count; }
    static int32_t Ed25519RootCount(const ZTlsConnection* c) { return c->m_rootKeyCount; }
    static const uint8_t* Ed25519Root(const ZTlsConnection* c, int32_t i) {
        return c->m_ed25519Roots.Data() + 32 * i;
    }
};
