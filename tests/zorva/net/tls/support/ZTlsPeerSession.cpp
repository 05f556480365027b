/*
 * Runs the socket, record layer and key state of one TLS connection from the server side. Outgoing
 * records are padded and sealed by Frame, then written by SendRaw, which can cut them into paced
 * pieces. Incoming bytes gather in m_pending until ReadRecord has a full record, which Receive
 * then opens. Each direction has its own keys and sequence number per epoch, so records must be
 * handled in wire order. The suite and hash length must be set before records are sealed or
 * application keys are updated.
 */
#include "ZTlsPeerSession.h"

#include "ZTlsHashSuite.h"
#include "ZTlsTestData.h"
#include "ZTlsTranscript.h"

#include "ZAesGcm.h"
#include "ZChaCha20Poly1305.h"
#include "ZEcdsaSig.h"
#include "ZEd25519.h"
#include "ZNistCurve.h"
#include "ZSha256.h"
#include "ZSysRandom.h"
#include "ZTestSupport.h"
#include "ZX25519.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace ztest {

namespace {

// If the leaf, root or key file cannot be read, the chain and private key stay empty and only the
// scheme is set. The intermediate is optional, and the chain runs leaf, intermediate, root.
TlsPeerCredential LoadCredential(const std::string& name, uint16_t scheme) {
    TlsPeerCredential c;
    std::string dir = SourceDir() + "/tests/zorva/net/tls/data/peer/";
    std::string leaf, root, key;
    if (ReadFile(dir + name + "-leaf.der", &leaf) && ReadFile(dir + name + "-root.der", &root) &&
        ReadFile(dir + name + "-leaf.key", &key)) {
        c.chain = {TlsBytes(leaf.begin(), leaf.end())};
        std::string inter;
        if (ReadFile(dir + name + "-inter.der", &inter))
            c.chain.push_back(TlsBytes(inter.begin(), inter.end()));
        c.chain.push_back(TlsBytes(root.begin(), root.end()));
        // The key file holds hex text, so trailing newlines and spaces are cut before decoding.
        while (!key.empty() && (key.back() == '\n' || key.back() == ' '))
            key.pop_back();
        c.privateKey = FromHex(key);
    }
    c.scheme = scheme;
    return c;
}

// The AEAD of a suite over one record, written here directly on the
// ciphers so the peer does not share the record code it tests.
bool Aead(bool seal, uint16_t suite, const uint8_t* key, const uint8_t* iv, uint64_t sequence,
          const uint8_t* header, const uint8_t* in, int32_t length, uint8_t* out, uint8_t* tag) {
    uint8_t nonce[12];
    memcpy(nonce, iv, 12);
    // The sequence number is XORed big-endian into the last eight nonce bytes: for 0x0102, byte 11
    // takes 02 and byte 10 takes 01. A nonce must not repeat under one key, so the caller has to
    // advance the sequence after each record.
    for (int i = 0; i < 8; i++)
        nonce[11 - i] ^= uint8_t(sequence >> (8 * i));
    if (suite == 0x1303) {
        if (seal) {
            ZChaCha20Poly1305::Seal(key, nonce, header, 5, in, length, out, tag);
            return true;
        }
        return ZChaCha20Poly1305::Open(key, nonce, header, 5, in, length, tag, out);
    }
    int32_t keyLength = suite == 0x1302 ? 32 : 16;
    if (seal) return ZAesGcm::Seal(key, keyLength, nonce, 12, header, 5, in, length, out, tag);
    return ZAesGcm::Open(key, keyLength, nonce, 12, header, 5, in, length, tag, out);
}

const ZTlsHashSuite& HashOf(int32_t hashLength) {
    return hashLength == 48 ? ZTlsHashSuite::kSha384 : ZTlsHashSuite::kSha256;
}

} // namespace

TlsPeerCredential TlsPeerCredential::Ed25519() {
    return LoadCredential("ed25519", 0x0807);
}
TlsPeerCredential TlsPeerCredential::P256() {
    return LoadCredential("p256", 0x0403);
}
TlsPeerCredential TlsPeerCredential::Rsa4096Chain() {
    return LoadCredential("rsa4096", 0x0403);
}

// The session takes over the socket and closes it in its destructor. Without TCP_NODELAY the
// kernel could merge the small pieces that SetChunking asks for.
TlsPeerSession::TlsPeerSession(int socketFd) : fd(socketFd) {
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

TlsPeerSession::~TlsPeerSession() {
    Close();
}

// Keeps the first message, so a later follow-on failure does not hide the cause. It returns false
// so that callers can return its result directly.
bool TlsPeerSession::Fail(const std::string& what) {
    if (error.empty()) error = what;
    return false;
}

// --- Bytes

void TlsPeerSession::SetChunking(int32_t size, int32_t pauseMs) {
    m_chunk = size;
    m_pauseMs = pauseMs;
}

// With a chunk of 4, ten bytes go out as 4, 4 and 2, with a pause after the first two pieces. A
// chunk of 0 sends without cutting.
bool TlsPeerSession::SendRaw(const TlsBytes& bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
        size_t piece = bytes.size() - at;
        if (m_chunk > 0 && piece > size_t(m_chunk)) piece = size_t(m_chunk);
        // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a
        // SIGPIPE that would end the process.
        ssize_t n = send(fd, bytes.data() + at, piece, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return Fail("send failed");
        at += size_t(n);
        if (m_chunk > 0 && m_pauseMs > 0 && at < bytes.size())
            std::this_thread::sleep_for(std::chrono::milliseconds(m_pauseMs));
    }
    return true;
}

// One recv may bring several records, so the surplus stays in m_pending for the next call. The
// deadline is fixed at entry, and bytes trickling in do not extend it.
bool TlsPeerSession::ReadExact(size_t count, TlsBytes* out, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    uint8_t buffer[16384];
    while (m_pending.size() < count) {
        int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                           deadline - std::chrono::steady_clock::now())
                           .count());
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, left) <= 0) return Fail("time-out waiting for the client");
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return Fail("the client closed the connection");
        m_pending.insert(m_pending.end(), buffer, buffer + n);
    }
    out->assign(m_pending.begin(), m_pending.begin() + long(count));
    m_pending.erase(m_pending.begin(), m_pending.begin() + long(count));
    return true;
}

bool TlsPeerSession::ReadRecord(uint8_t* type, TlsBytes* body, int timeoutMs) {
    TlsBytes header;
    if (!ReadExact(5, &header, timeoutMs)) return false;
    *type = header[0];
    return ReadExact(size_t(header[3]) << 8 | header[4], body, timeoutMs);
}

// Discards whatever still arrives. A connection reset counts as an end just like an orderly close.
bool TlsPeerSession::WaitEndOfStream(int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    uint8_t buffer[4096];
    for (;;) {
        int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                           deadline - std::chrono::steady_clock::now())
                           .count());
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, left) <= 0) return Fail("the client kept the connection");
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n == 0 || (n < 0 && errno == ECONNRESET)) return true;
        if (n < 0 && errno != EINTR) return Fail("receive failed");
    }
}

void TlsPeerSession::Close(bool reset) {
    if (fd < 0) return;
    if (reset) {
        // Lingering for zero seconds makes close send a reset and drop unsent data instead of
        // closing in order.
        linger l{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    }
    close(fd);
    fd = -1;
}

// --- Records

ZTls13Epoch* TlsPeerSession::Keys(TlsEpoch epoch) {
    return epoch == TlsEpoch::kHandshake     ? &handshake
           : epoch == TlsEpoch::kApplication ? &application
                                             : nullptr;
}

bool TlsPeerSession::Send(const TlsPeerRecord& record, TlsEpoch epoch) {
    TlsBytes bytes;
    return Frame(record, epoch, &bytes) && SendRaw(bytes);
}

// Appends to out, so several records can be framed into one buffer. Sealing adds the real type,
// the padding and a 16-byte tag: 5 content bytes with 3 of padding make 9 inner and 25 body bytes,
// under outer type 23.
bool TlsPeerSession::Frame(const TlsPeerRecord& record, TlsEpoch epoch, TlsBytes* out) {
    ZTls13Epoch* keys = Keys(epoch);
    TlsBytes inner = record.content;
    bool sealed = record.encrypted && keys;
    if (sealed) {
        inner.push_back(record.type);
        inner.resize(inner.size() + size_t(record.padding), 0);
    }
    size_t bodyLength = inner.size() + (sealed ? 16 : 0);
    TlsBytes header;
    PutU8(&header, sealed ? 23 : record.type);
    PutU16(&header, 0x0303);
    // lengthDelta changes only the announced length, not the bytes that follow. When sealed, the
    // tag covers the altered header.
    PutU16(&header, uint32_t(int64_t(bodyLength) + record.lengthDelta));
    size_t start = out->size();
    PutBytes(out, header);
    out->resize(start + 5 + bodyLength);
    uint8_t* body = out->data() + start + 5;
    if (!sealed) {
        std::copy(inner.begin(), inner.end(), body);
        return true;
    }
    if (!Aead(true, suite, keys->serverKey, keys->serverIv, keys->serverSequence, header.data(),
              inner.data(), int32_t(inner.size()), body, body + inner.size()))
        return Fail("seal failed");
    keys->serverSequence++;
    // Flipped after sealing, so only the last tag byte is wrong and the sequence number has
    // advanced as usual.
    if (record.badTag) out->back() ^= 1;
    return true;
}

bool TlsPeerSession::Receive(TlsEpoch epoch, uint8_t* innerType, TlsBytes* content, int timeoutMs) {
    ZTls13Epoch* keys = Keys(epoch);
    for (;;) {
        uint8_t type = 0;
        TlsBytes body;
        if (!ReadRecord(&type, &body, timeoutMs)) return false;
        if (type == 20) continue; // a middlebox-compatibility ChangeCipherSpec
        if (!keys) {
            *innerType = type;
            *content = body;
            return true;
        }
        // 17 is the least possible: a 16-byte tag and one byte of inner type.
        if (type != 23 || body.size() < 17) return Fail("expected an encrypted record");
        TlsBytes header = {23, 3, 3, uint8_t(body.size() >> 8), uint8_t(body.size())};
        size_t innerLength = body.size() - 16;
        TlsBytes inner(innerLength);
        if (!Aead(false, suite, keys->clientKey, keys->clientIv, keys->clientSequence,
                  header.data(), body.data(), int32_t(innerLength), inner.data(),
                  body.data() + innerLength))
            return Fail("a client record did not open");
        keys->clientSequence++;
        // Padding zeros follow the type byte, so the last nonzero byte is the real content type.
        while (!inner.empty() && inner.back() == 0)
            inner.pop_back();
        if (inner.empty()) return Fail("a client record held only zeros");
        *innerType = inner.back();
        inner.pop_back();
        *content = inner;
        return true;
    }
}

// --- Keys

void TlsPeerSession::UseApplicationKeys(uint16_t suiteId, const ZTls13Epoch& keys) {
    // Both values must match the keys: suite picks the cipher and key length, hashLength the hash
    // for later key updates.
    suite = suiteId;
    hashLength = ZTls13::SuiteHashLength(suiteId) == 48 ? 48 : 32;
    application = keys;
}

// The next application secret of one side, with its key and IV.
bool TlsPeerSession::UpdateKeys(uint8_t* secret, uint8_t* key, uint8_t* iv, uint64_t* sequence) {
    const ZTlsHashSuite& h = HashOf(hashLength);
    uint8_t next[48];
    if (!ZTls13Steps::ExpandSecret(h, secret, "traffic upd", nullptr, 0, next))
        return Fail("key update failed");
    // The new secret replaces the old one, so each update builds on the last. The sequence
    // restarts at 0 because the key and IV are new.
    memcpy(secret, next, size_t(hashLength));
    *sequence = 0;
    return ZTls13Steps::TrafficKeys(h, secret, ZTls13::SuiteKeyLength(suite), key, iv);
}

bool TlsPeerSession::UpdateServerKeys() {
    ZTls13Epoch& a = application;
    return UpdateKeys(a.serverSecret, a.serverKey, a.serverIv, &a.serverSequence);
}

bool TlsPeerSession::UpdateClientKeys() {
    ZTls13Epoch& a = application;
    return UpdateKeys(a.clientSecret, a.clientKey, a.clientIv, &a.clientSequence);
}

// Hashes the stored bytes afresh on each call, so it can be taken at several points while the
// transcript grows.
TlsBytes TlsPeerSession::TranscriptHash() const {
    ZTlsTranscript t;
    ZTlsTranscript::Init(&t, hashLength);
    ZTlsTranscript::Update(&t, transcript.data(), int32_t(transcript.size()));
    TlsBytes out(size_t(hashLength), 0);
    ZTlsTranscript::Digest(&t, out.data());
    return out;
}

} // namespace ztest
