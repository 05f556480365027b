// One connection of the scripted TLS peer: the server side of TLS 1.3 over
// a blocking loopback socket, built from the client's own key schedule and
// record layer, with every step open to a test that wants to spoil it.
#pragma once

#include "ZTls13.h"
#include "ZTlsPeerMessages.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ztest {

// A certificate chain (DER, leaf first) and the leaf's private key: an
// Ed25519 seed (scheme 0x0807) or a P-256 scalar (scheme 0x0403).
struct TlsPeerCredential {
    std::vector<TlsBytes> chain;
    uint16_t scheme = 0x0807;
    TlsBytes privateKey;

    // The test credentials of tests/zorva/net/tls/data/peer (made by
    // tools/gen_tls_peer_credentials.py): leaves issued by their own roots.
    static TlsPeerCredential Ed25519();
    static TlsPeerCredential P256();
    // A P-256 leaf under an RSA-4096 intermediate and root (sent too).
    static TlsPeerCredential Rsa4096Chain();
};

// One record the peer sends, with the ways a test may spoil it.
struct TlsPeerRecord {
    uint8_t type = 23; // the inner type when encrypted, else the record type
    TlsBytes content;
    bool encrypted = true;
    int32_t padding = 0;     // zero bytes after the inner type
    int32_t lengthDelta = 0; // added to the header's length field
    bool badTag = false;     // one bit of the tag flipped
};

enum class TlsEpoch { kPlain, kHandshake, kApplication };

// A handshake message of the server's flight. A CertificateVerify (15) or
// Finished (20) with an empty body is computed where it stands, over the
// transcript of the messages before it.
struct TlsPeerMessage {
    uint8_t type = 0;
    TlsBytes body;
    bool inTranscript = true;
};

// How the peer's handshake goes; table rows change these.
struct TlsPeerOptions {
    uint16_t suite = 0; // 0: the client's first of 0x1301..0x1303
    uint16_t group = 0; // 0: x25519 when the client offers it, else secp256r1
    // Non-zero: a HelloRetryRequest asking for this group answers the first
    // ClientHello; the handshake goes on with the second one, which must be
    // the first with one share of that group (and the cookie) in place of
    // its shares, and the PSK binders recomputed.
    uint16_t helloRetryGroup = 0;
    TlsBytes helloRetryCookie; // sent in the HelloRetryRequest when not empty
    // Resumption: when set and the ClientHello offers PSK identities, the
    // ServerHello selects identity `pskIdentity` (whose binder must match
    // this PSK unless the index is out of the offered range), the key
    // schedule starts from the PSK and the flight has no CertificateRequest,
    // Certificate or CertificateVerify. Read when the handshake runs, so a
    // ticket step of an earlier connection may fill it. Null or empty: any
    // offer is ignored and the handshake is a full one.
    const TlsBytes* psk = nullptr;
    int32_t pskIdentity = 0;
    std::string alpn; // the name EncryptedExtensions selects; "" for none
    TlsPeerCredential credential = TlsPeerCredential::Ed25519();
    bool requestClientCertificate = false;
    bool changeCipherSpec = false; // a CCS record between ServerHello and the flight
    bool readClientFlight = true;
    std::function<void(TlsBytes& serverHelloBody)> editServerHello;
    // Changes the flight (EE, [CR], Certificate, CertificateVerify, Finished)
    // before it is materialised.
    std::function<void(std::vector<TlsPeerMessage>& flight)> editFlight;
    std::function<void(TlsBytes& finishedBody)> editFinished;
    // How the flight's bytes are cut into records (the last takes the rest);
    // empty: one record per message.
    std::vector<int32_t> flightRecordSizes;
};

// ML-KEM-768 encapsulation with message `m` to a client's hybrid share
// (ek || X25519 public), with the server's X25519 key: the server share
// (ciphertext || X25519 public) and the 64-byte shared secret.
bool TlsHybridEncapsulate(const TlsBytes& clientShare, const uint8_t x25519Private[32],
                          const uint8_t m[32], TlsBytes* serverShare, uint8_t secret[64]);

class TlsPeerSession {
public:
    explicit TlsPeerSession(int fd);
    ~TlsPeerSession();
    TlsPeerSession(const TlsPeerSession&) = delete;
    TlsPeerSession& operator=(const TlsPeerSession&) = delete;

    // --- Bytes
    bool SendRaw(const TlsBytes& bytes);
    // Later sends go out in TCP writes of `size` bytes with `pauseMs` between.
    void SetChunking(int32_t size, int32_t pauseMs);
    bool ReadExact(size_t count, TlsBytes* out, int timeoutMs);
    // One record as sent: type and body. False at end of stream or time-out.
    bool ReadRecord(uint8_t* type, TlsBytes* body, int timeoutMs);
    // True when the client closed its side (end of stream) within timeoutMs.
    bool WaitEndOfStream(int timeoutMs);
    void Close(bool reset = false);

    // --- Records
    // Seals (or frames) a record with the server keys of `epoch`.
    bool Send(const TlsPeerRecord& record, TlsEpoch epoch = TlsEpoch::kApplication);
    // The same, appended to *out instead of sent (records coalesced by the caller).
    bool Frame(const TlsPeerRecord& record, TlsEpoch epoch, TlsBytes* out);
    // Opens the next record from the client with its keys of `epoch`;
    // ChangeCipherSpec records are skipped.
    bool Receive(TlsEpoch epoch, uint8_t* innerType, TlsBytes* content, int timeoutMs);

    // --- Keys
    void UseApplicationKeys(uint16_t suite, const ZTls13Epoch& keys);
    // The next server (or client) application secret, key and IV.
    bool UpdateServerKeys();
    bool UpdateClientKeys();

    // --- Handshake steps (the server side of a full handshake)
    // Appends the ClientHello to the transcript; ChangeCipherSpec records
    // before it are skipped.
    bool ReadClientHello(int timeoutMs);
    // A HelloRetryRequest for `group`; the transcript then starts over with
    // the message_hash of the first ClientHello, as RFC 8446 4.4.1 says.
    bool SendHelloRetryRequest(uint16_t group, const TlsPeerOptions& options);
    bool SendServerHello(const TlsPeerOptions& options);
    std::vector<TlsPeerMessage> StandardFlight(const TlsPeerOptions& options) const;
    // Materialises the flight over the transcript and sends it under the
    // handshake keys; then derives the application keys.
    bool SendFlight(std::vector<TlsPeerMessage> flight, const TlsPeerOptions& options);
    // The client's Certificate/CertificateVerify (kept) and Finished (checked).
    bool ReadClientFlight(int timeoutMs);
    bool Handshake(const TlsPeerOptions& options);
    // Hash of the transcript so far.
    TlsBytes TranscriptHash() const;
    // The PSK a client derives from a ticket with this nonce: needs the
    // handshake finished through the client's Finished.
    bool TicketPsk(const TlsBytes& nonce, TlsBytes* psk);
    // Sends a NewSessionTicket under the application keys.
    bool SendTicket(const TlsPeerTicket& ticket);

    int fd = -1;
    uint16_t suite = 0;
    int32_t hashLength = 32;
    ZTls13Epoch handshake = {};
    ZTls13Epoch application = {};
    uint8_t handshakeSecret[48] = {};
    uint8_t masterSecret[48] = {};
    TlsClientHello clientHello;
    TlsBytes transcript; // every handshake message so far, in order
    TlsBytes clientCertificate, clientCertificateVerify;
    bool pskAccepted = false; // the ServerHello selected an offered PSK
    std::string error;        // the first failure, for the test's message

    bool Fail(const std::string& what);

private:
    ZTls13Epoch* Keys(TlsEpoch epoch);
    bool UpdateKeys(uint8_t* secret, uint8_t* key, uint8_t* iv, uint64_t* sequence);
    bool ProcessServerHello(const TlsBytes& privateKey, uint16_t group, const TlsBytes* psk);
    // Whether to select a PSK, checking its binder; false for a bad binder.
    bool ChoosePsk(const TlsPeerOptions& options, bool* accept);
    bool CheckBinder(const TlsBytes& psk, size_t identity);
    TlsBytes SignCertificateVerify(const TlsPeerCredential& credential) const;
    TlsBytes FinishedBody(const uint8_t* secret) const;
    bool SendFlightBytes(const TlsBytes& bytes, const std::vector<int32_t>& sizes,
                         const std::vector<size_t>& messageEnds);

    int32_t m_chunk = 0;
    int32_t m_pauseMs = 0;
    TlsBytes m_pending;      // bytes read past the last record
    TlsBytes m_hybridSecret; // of a hybrid ServerHello
};

} // namespace ztest
