// The server side of a full TLS 1.3 handshake, step by step.
#include "ZTlsPeerSession.h"

#include "ZTlsHashSuite.h"

#include "ZEcdsaSig.h"
#include "ZEd25519.h"
#include "ZNistCurve.h"
#include "ZSha256.h"
#include "ZSysRandom.h"
#include "ZX25519.h"

#include <cstring>

namespace ztest {

namespace {

const int kHandshakeTimeoutMs = 10000;

// SHA-256 of "HelloRetryRequest": the random that makes a ServerHello one.
const uint8_t kHelloRetryRandom[32] = {
    0xCF, 0x21, 0xAD, 0x74, 0xE5, 0x9A, 0x61, 0x11, 0xBE, 0x1D, 0x8C, 0x02, 0x1E, 0x65, 0xB8, 0x91,
    0xC2, 0xA2, 0x11, 0x16, 0x7A, 0xBB, 0x8C, 0x5E, 0x07, 0x9E, 0x09, 0xE2, 0xC8, 0xA8, 0x33, 0x9C};

uint16_t ChooseSuite(const TlsClientHello& hello, uint16_t wanted) {
    if (wanted) return wanted;
    for (uint16_t suite : hello.suites)
        if (suite >= 0x1301 && suite <= 0x1303) return suite;
    return 0x1301;
}

// x25519 (0x001D) if the client sent a share for it, otherwise P-256 (0x0017) without a look at
// whether a share exists; ProcessServerHello finds that out.
uint16_t ChooseGroup(const TlsClientHello& hello, uint16_t wanted) {
    if (wanted) return wanted;
    return hello.Share(0x001D) ? 0x001D : 0x0017;
}

// The width of a NIST group's scalars and coordinates; 0 for others.
size_t NistWidth(uint16_t group) {
    // P-256, P-384 and P-521. 521 bits need 66 bytes, of which the first uses a single bit.
    return group == 0x0017 ? 32 : group == 0x0018 ? 48 : group == 0x0019 ? 66 : 0;
}

// Any group but the first two is taken as P-521, so callers make sure beforehand that NistWidth is
// not 0. The same holds for NistEcdh.
bool NistPublicKey(uint16_t group, const uint8_t* scalar, uint8_t* point) {
    return group == 0x0017   ? ZP256::PublicKey(scalar, point)
           : group == 0x0018 ? ZP384::PublicKey(scalar, point)
                             : ZP521::PublicKey(scalar, point);
}

bool NistEcdh(uint16_t group, const uint8_t* scalar, const uint8_t* point, uint8_t* out) {
    return group == 0x0017   ? ZP256::Ecdh(scalar, point, out)
           : group == 0x0018 ? ZP384::Ecdh(scalar, point, out)
                             : ZP521::Ecdh(scalar, point, out);
}

// A fresh key pair of the group (x25519 or a NIST curve): private key and
// public share.
bool MakeShare(uint16_t group, TlsBytes* privateKey, TlsBytes* share) {
    size_t width = NistWidth(group);
    privateKey->assign(width ? width : 32, 0);
    // Not every random number is a valid scalar for a NIST curve, so a refused one is replaced by
    // a new draw. x25519 takes any 32 bytes and returns in the first round.
    for (int attempt = 0; attempt < 8; attempt++) {
        if (!ZSysRandomBytes(privateKey->data(), privateKey->size())) return false;
        if (width == 0) {
            share->assign(32, 0);
            ZX25519::PublicKey(privateKey->data(), share->data());
            return true;
        }
        // 521 = 65 * 8 + 1, so only the lowest bit of the first byte may be set. Without the mask
        // almost every draw would be above the group order and eight attempts would seldom do.
        if (width == 66) (*privateKey)[0] &= 1;
        uint8_t point[132];
        if (NistPublicKey(group, privateKey->data(), point)) {
            // 4 marks an uncompressed point, with both coordinates behind it: 1 + 2 * 32 = 65
            // bytes for P-256.
            share->assign(1, 4);
            share->insert(share->end(), point, point + 2 * width);
            return true;
        }
    }
    return false;
}

// The second ClientHello may differ from the first only as a
// HelloRetryRequest asks (RFC 8446 section 4.1.2).
bool SameBut(const TlsClientHello& first, const TlsClientHello& second, uint16_t group,
             const TlsBytes& cookie) {
    // The client may drop its PSKs after the retry, for example when they do not fit the chosen
    // suite's hash, but it may not offer other ones.
    bool pskSame = first.pskIdentities == second.pskIdentities || second.pskIdentities.empty();
    return first.random == second.random && first.sessionId == second.sessionId &&
           first.suites == second.suites && first.versions == second.versions &&
           first.groups == second.groups && first.schemes == second.schemes &&
           first.alpn == second.alpn && first.serverName == second.serverName &&
           first.statusRequest == second.statusRequest && pskSame && second.shares.size() == 1 &&
           second.shares[0].group == group && second.cookie == cookie;
}

} // namespace

// Collects records until the handshake message is complete: one type byte, a 3-byte length and
// that many bytes. Lengths 0x00, 0x02, 0x00 mean 512, so 516 bytes are awaited. The second
// ClientHello after a retry is read here too and replaces the first in clientHello.
bool TlsPeerSession::ReadClientHello(int timeoutMs) {
    TlsBytes message;
    while (message.size() < 4 ||
           message.size() < 4 + (size_t(message[1]) << 16 | size_t(message[2]) << 8 | message[3])) {
        uint8_t type = 0;
        TlsBytes body;
        if (!ReadRecord(&type, &body, timeoutMs)) return false;
        // A change_cipher_spec is skipped only ahead of the message; between two fragments of the
        // ClientHello it is an error.
        if (type == 20 && message.empty()) continue; // middlebox compatibility
        if (type != 22) return Fail("expected a ClientHello record");
        PutBytes(&message, body);
    }
    if (!clientHello.Parse(message)) return Fail("the ClientHello did not parse");
    PutBytes(&transcript, message);
    return true;
}

bool TlsPeerSession::SendHelloRetryRequest(uint16_t group, const TlsPeerOptions& options) {
    suite = ChooseSuite(clientHello, options.suite);
    // 48 for SHA-384, and 32 for everything else, including a suite number that is unknown. The
    // suite has to be settled before the transcript is hashed below.
    hashLength = ZTls13::SuiteHashLength(suite) == 48 ? 48 : 32;
    TlsBytes body, extensions, keyShare;
    PutU16(&body, 0x0303);
    PutBytes(&body, TlsBytes(kHelloRetryRandom, kHelloRetryRandom + 32));
    PutBlock(&body, 1, clientHello.sessionId);
    PutU16(&body, suite);
    PutU8(&body, 0);
    PutBytes(&extensions, Extension(43, {0x03, 0x04}));
    // In a retry the key_share extension names just the group, with no key behind it.
    PutU16(&keyShare, group);
    PutBytes(&extensions, Extension(51, keyShare));
    if (!options.helloRetryCookie.empty()) {
        TlsBytes cookie;
        PutBlock(&cookie, 2, options.helloRetryCookie);
        PutBytes(&extensions, Extension(44, cookie));
    }
    PutBlock(&body, 2, extensions);
    TlsBytes message = HandshakeMessage(2, body);
    // The first ClientHello is replaced in the transcript by a message of type 254 that holds its
    // hash, 4 + 32 bytes with SHA-256. This has to happen before the retry is appended, as the
    // hash covers the ClientHello alone.
    transcript = HandshakeMessage(254, TranscriptHash());
    PutBytes(&transcript, message);
    return Send(TlsPeerRecord{22, message, false}, TlsEpoch::kPlain);
}

bool TlsPeerSession::SendServerHello(const TlsPeerOptions& options) {
    // Chosen anew, but after a retry the result is the same: the options have not changed and
    // SameBut has required equal suite lists.
    suite = ChooseSuite(clientHello, options.suite);
    hashLength = ZTls13::SuiteHashLength(suite) == 48 ? 48 : 32;
    uint16_t group =
        ChooseGroup(clientHello, options.group ? options.group : options.helloRetryGroup);
    bool acceptPsk = false;
    if (!ChoosePsk(options, &acceptPsk)) return false;
    TlsBytes privateKey, share, random(32);
    // Groups that are not NIST curves get an x25519 key pair. For the hybrid group 0x11EC this is
    // the x25519 half, and the encapsulation below replaces the share with the combined one.
    if (!MakeShare(NistWidth(group) ? group : 0x001D, &privateKey, &share) ||
        !ZSysRandomBytes(random.data(), 32))
        return Fail("no server key share");
    // Keeps a secret of an earlier handshake from being taken for this one's.
    m_hybridSecret.clear();
    if (group == 0x11EC) {
        const TlsClientShare* hybrid = clientHello.Share(group);
        uint8_t m[32], secret[64];
        if (!hybrid || !ZSysRandomBytes(m, sizeof m) ||
            !TlsHybridEncapsulate(hybrid->key, privateKey.data(), m, &share, secret))
            return Fail("no hybrid share to encapsulate to");
        m_hybridSecret.assign(secret, secret + 64);
    }
    TlsBytes body, extensions, keyShare;
    PutU16(&body, 0x0303);
    PutBytes(&body, random);
    PutBlock(&body, 1, clientHello.sessionId);
    PutU16(&body, suite);
    PutU8(&body, 0);
    PutBytes(&extensions, Extension(43, {0x03, 0x04}));
    PutU16(&keyShare, group);
    PutBlock(&keyShare, 2, share);
    PutBytes(&extensions, Extension(51, keyShare));
    // The answer is the position of the chosen identity in the client's list, not the identity
    // itself.
    if (acceptPsk) {
        TlsBytes selected;
        PutU16(&selected, uint32_t(options.pskIdentity));
        PutBytes(&extensions, Extension(41, selected));
    }
    PutBlock(&body, 2, extensions);
    // Edits apply before the message gets its header, so the length fits the edited body, and the
    // transcript holds the same bytes that are sent.
    if (options.editServerHello) options.editServerHello(body);
    TlsBytes message = HandshakeMessage(2, body);
    if (!Send(TlsPeerRecord{22, message, false}, TlsEpoch::kPlain)) return false;
    // Must come before ProcessServerHello, whose traffic secrets cover the transcript up to and
    // including the ServerHello.
    PutBytes(&transcript, message);
    pskAccepted = acceptPsk;
    if (!ProcessServerHello(privateKey, group, acceptPsk ? options.psk : nullptr)) return false;
    // Goes out unencrypted although the handshake keys now exist, and it does not enter the
    // transcript, since it is not a handshake message.
    if (options.changeCipherSpec && !Send(TlsPeerRecord{20, {1}, false}, TlsEpoch::kPlain))
        return false;
    return true;
}

// The handshake secret and keys from the client's share of the group.
bool TlsPeerSession::ProcessServerHello(const TlsBytes& privateKey, uint16_t group,
                                        const TlsBytes* psk) {
    const TlsClientShare* share = clientHello.Share(group);
    // Room for the longest secret, a P-521 coordinate; the hybrid one takes 64 bytes and x25519
    // takes 32.
    uint8_t shared[66];
    size_t width = NistWidth(group);
    int32_t sharedLength = group == 0x11EC ? 64 : width ? int32_t(width) : 32;
    if (group == 0x11EC && m_hybridSecret.size() == 64) memcpy(shared, m_hybridSecret.data(), 64);
    // The share's size is checked before any curve code reads it. For the NIST groups the leading
    // format byte is skipped, so P-256 expects 65 bytes and passes on 64.
    bool ok = share && ((group == 0x11EC && m_hybridSecret.size() == 64) ||
                        (group == 0x001D && share->key.size() == 32 &&
                         ZX25519::SharedSecret(privateKey.data(), share->key.data(), shared)) ||
                        (width && share->key.size() == 2 * width + 1 &&
                         NistEcdh(group, privateKey.data(), share->key.data() + 1, shared)));
    if (!ok) return true; // a spoilt ServerHello: the client will not get further
    const ZTlsHashSuite& h = hashLength == 48 ? ZTlsHashSuite::kSha384 : ZTlsHashSuite::kSha256;
    // Large enough for either hash; SHA-256 fills only the first 32 bytes.
    uint8_t early[48];
    TlsBytes hash = TranscriptHash();
    using namespace ZTls13Steps;
    // Each step feeds the next: the early secret from the PSK or none, the handshake secret from
    // that and the shared secret, then one traffic secret for each direction and the keys. The two
    // labels must not be swapped, or each side would decrypt with its own sending key.
    if (!EarlySecret(h, psk ? psk->data() : nullptr, psk ? int32_t(psk->size()) : 0, early) ||
        !DerivedExtract(h, early, shared, sharedLength, handshakeSecret) ||
        !ExpandSecret(h, handshakeSecret, "c hs traffic", hash.data(), hashLength,
                      handshake.clientSecret) ||
        !ExpandSecret(h, handshakeSecret, "s hs traffic", hash.data(), hashLength,
                      handshake.serverSecret) ||
        !EpochKeys(h, ZTls13::SuiteKeyLength(suite), &handshake))
        return Fail("handshake keys failed");
    return true;
}

// Lists the messages in the order TLS 1.3 requires. CertificateVerify (15) and Finished (20) have
// empty bodies here, because they depend on the transcript up to their place; SendFlight fills
// them in.
std::vector<TlsPeerMessage> TlsPeerSession::StandardFlight(const TlsPeerOptions& options) const {
    std::vector<TlsPeerMessage> flight;
    TlsBytes extensions, encrypted;
    // The name has a 1-byte length inside a list with a 2-byte length: "h2" becomes 00 03 02 68
    // 32.
    if (!options.alpn.empty()) {
        TlsBytes list, name = Ascii(options.alpn);
        PutBlock(&list, 1, name);
        TlsBytes body;
        PutBlock(&body, 2, list);
        PutBytes(&extensions, Extension(16, body));
    }
    // EncryptedExtensions (8) is mandatory, so it is sent even with nothing to say; its body is
    // then just the length 00 00.
    PutBlock(&encrypted, 2, extensions);
    flight.push_back({8, encrypted});
    if (pskAccepted) { // a resumed session is not authenticated again
        flight.push_back({20, {}});
        return flight;
    }
    if (options.requestClientCertificate) {
        TlsBytes schemes, list, request;
        for (uint16_t scheme : {0x0403, 0x0804, 0x0807, 0x0503, 0x0805})
            PutU16(&list, scheme);
        PutBlock(&schemes, 2, list);
        // An empty request context, as the standard wants during the handshake; the certificate
        // message below starts with one too.
        PutU8(&request, 0);
        PutBlock(&request, 2, Extension(13, schemes));
        flight.push_back({13, request});
    }
    TlsBytes certificate, entries;
    for (const TlsBytes& der : options.credential.chain) {
        PutBlock(&entries, 3, der);
        // Each certificate is followed by its own extension list, here an empty one.
        PutU16(&entries, 0);
    }
    PutU8(&certificate, 0);
    PutBlock(&certificate, 3, entries);
    flight.push_back({11, certificate});
    flight.push_back({15, {}});
    flight.push_back({20, {}});
    return flight;
}

// Signs 64 spaces, the context string, a zero byte and the transcript hash: 64 + 33 + 1 + 32 = 130
// bytes with SHA-256. The transcript must end with the Certificate message at the time of the
// call. If scheme and key length match neither branch, the signature stays empty but the body is
// still well formed.
TlsBytes TlsPeerSession::SignCertificateVerify(const TlsPeerCredential& credential) const {
    TlsBytes content(64, 0x20);
    PutBytes(&content, Ascii("TLS 1.3, server CertificateVerify"));
    PutU8(&content, 0);
    PutBytes(&content, TranscriptHash());
    TlsBytes signature;
    if (credential.scheme == 0x0807 && credential.privateKey.size() == 32) {
        uint8_t keyPair[64], sig[64];
        // The signing key is the 32-byte seed followed by the public key derived from it.
        memcpy(keyPair, credential.privateKey.data(), 32);
        ZEd25519::PublicKeyFromSeed(keyPair, keyPair + 32);
        ZEd25519::Sign(keyPair, content.data(), int32_t(content.size()), sig);
        signature.assign(sig, sig + 64);
    } else if (credential.scheme == 0x0403 && credential.privateKey.size() == 32) {
        uint8_t hash[32], rs[64], der[80];
        ZSha256::Hash(content.data(), int32_t(content.size()), hash);
        ZP256::Sign(credential.privateKey.data(), hash, rs);
        // The curve code yields r and s as 64 raw bytes, while TLS carries ECDSA signatures in
        // DER. A failed conversion leaves the signature empty.
        int32_t n = ZEcdsaSig::ToDer256(rs, der);
        signature.assign(der, der + (n > 0 ? n : 0));
    }
    TlsBytes body;
    PutU16(&body, credential.scheme);
    PutBlock(&body, 2, signature);
    return body;
}

// Covers the transcript as it stands at the call, so it has to run before the Finished itself is
// appended. The secret decides the direction: the server's for sending, the client's for checking
// what arrives.
TlsBytes TlsPeerSession::FinishedBody(const uint8_t* secret) const {
    const ZTlsHashSuite& h = hashLength == 48 ? ZTlsHashSuite::kSha384 : ZTlsHashSuite::kSha256;
    TlsBytes hash = TranscriptHash();
    TlsBytes out(size_t(hashLength), 0);
    ZTls13Steps::FinishedMac(h, secret, hash.data(), out.data());
    return out;
}

bool TlsPeerSession::SendFlight(std::vector<TlsPeerMessage> flight, const TlsPeerOptions& options) {
    // Edits come first, so added, dropped or moved messages count in the signature and the
    // Finished that are computed below.
    if (options.editFlight) options.editFlight(flight);
    TlsBytes bytes;
    std::vector<size_t> ends;
    for (TlsPeerMessage& m : flight) {
        // Filled in during the loop, not ahead of it: by now the transcript holds exactly the
        // messages before this one. A body that an edit has already supplied is left as it is.
        if (m.type == 15 && m.body.empty()) m.body = SignCertificateVerify(options.credential);
        if (m.type == 20 && m.body.empty()) {
            m.body = FinishedBody(handshake.serverSecret);
            if (options.editFinished) options.editFinished(m.body);
        }
        TlsBytes message = HandshakeMessage(m.type, m.body);
        // A message kept out of the transcript is still sent, which makes the client's hash differ
        // from this side's.
        if (m.inTranscript) PutBytes(&transcript, message);
        PutBytes(&bytes, message);
        ends.push_back(bytes.size());
    }
    if (!SendFlightBytes(bytes, options.flightRecordSizes, ends)) return false;
    // Taken at this point because the application secrets cover everything through the server's
    // Finished but nothing from the client's flight.
    TlsBytes hash = TranscriptHash();
    if (!ZTls13::DeriveApplicationSecrets(suite, handshakeSecret, hash.data(), masterSecret,
                                          &application))
        return Fail("application keys failed");
    return true;
}

bool TlsPeerSession::SendFlightBytes(const TlsBytes& bytes, const std::vector<int32_t>& sizes,
                                     const std::vector<size_t>& messageEnds) {
    // Ends of the records within the flight. With 100 bytes and sizes 30 and 50 the cuts are 30,
    // 80 and 100; without sizes each message gets its own record.
    std::vector<size_t> cuts;
    if (sizes.empty()) {
        cuts = messageEnds;
    } else {
        size_t at = 0;
        for (int32_t size : sizes) {
            // Clamped to the end of the flight. A size of 0, or one that comes after all bytes are
            // used up, repeats the last cut and so produces an empty record.
            at = std::min(bytes.size(), at + size_t(size));
            cuts.push_back(at);
        }
        // Whatever the sizes leave over goes into one final record, so the flight is always sent
        // whole.
        if (cuts.empty() || cuts.back() < bytes.size()) cuts.push_back(bytes.size());
    }
    size_t from = 0;
    for (size_t to : cuts) {
        TlsPeerRecord record{22, TlsBytes(bytes.begin() + long(from), bytes.begin() + long(to))};
        if (!Send(record, TlsEpoch::kHandshake)) return false;
        from = to;
    }
    return true;
}

bool TlsPeerSession::ReadClientFlight(int timeoutMs) {
    // Messages need not match records: one may be spread over several, and several may share one.
    // An incomplete message waits here for the next record.
    TlsBytes pending;
    for (;;) {
        uint8_t type = 0;
        TlsBytes content;
        if (!Receive(TlsEpoch::kHandshake, &type, &content, timeoutMs)) return false;
        if (type != 22) return Fail("expected the client's handshake flight");
        PutBytes(&pending, content);
        while (pending.size() >= 4) {
            size_t length = size_t(pending[1]) << 16 | size_t(pending[2]) << 8 | pending[3];
            if (pending.size() < 4 + length) break;
            TlsBytes message(pending.begin(), pending.begin() + long(4 + length));
            pending.erase(pending.begin(), pending.begin() + long(4 + length));
            if (message[0] == 20) {
                // Computed before the message enters the transcript, and therefore over the
                // client's certificate messages as well if there were any.
                TlsBytes expected = FinishedBody(handshake.clientSecret);
                if (TlsBytes(message.begin() + 4, message.end()) != expected)
                    return Fail("the client's Finished is wrong");
                PutBytes(&transcript, message);
                return true;
            }
            // Kept whole, with the 4-byte header, and added to the transcript because the client's
            // Finished covers them.
            if (message[0] == 11)
                clientCertificate = message;
            else if (message[0] == 15)
                clientCertificateVerify = message;
            else
                return Fail("unexpected message in the client's flight");
            PutBytes(&transcript, message);
        }
    }
}

bool TlsPeerSession::Handshake(const TlsPeerOptions& options) {
    if (!ReadClientHello(kHandshakeTimeoutMs)) return false;
    if (options.helloRetryGroup) {
        // A copy, because ReadClientHello overwrites clientHello and the two have to be compared.
        TlsClientHello first = clientHello;
        if (!SendHelloRetryRequest(options.helloRetryGroup, options) ||
            !ReadClientHello(kHandshakeTimeoutMs))
            return false;
        if (!SameBut(first, clientHello, options.helloRetryGroup, options.helloRetryCookie))
            return Fail("the second ClientHello changed more than the retry asked");
    }
    // The order matters: StandardFlight reads pskAccepted, which SendServerHello sets, and &&
    // evaluates it only afterwards. Without readClientFlight the handshake counts as done once the
    // server's own flight is out.
    return SendServerHello(options) && SendFlight(StandardFlight(options), options) &&
           (!options.readClientFlight || ReadClientFlight(kHandshakeTimeoutMs));
}

} // namespace ztest
