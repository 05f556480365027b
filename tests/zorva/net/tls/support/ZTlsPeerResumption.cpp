// The peer's side of resumption: tickets it hands out and the PSK offers
// it accepts.
#include "ZTlsPeerSession.h"

#include "ZTlsHashSuite.h"

namespace ztest {

// Derives the PSK in two steps: the master secret and transcript give the resumption master
// secret, and the ticket's nonce turns that into the PSK. The transcript must end at the client's
// Finished when this runs, and tickets with different nonces give different PSKs.
bool TlsPeerSession::TicketPsk(const TlsBytes& nonce, TlsBytes* psk) {
    const ZTlsHashSuite& h = *ZTlsHashSuite::ForLength(hashLength);
    TlsBytes hash = TranscriptHash(); // through the client's Finished
    uint8_t resumptionMaster[48], out[48];
    using namespace ZTls13Steps;
    if (!ExpandSecret(h, masterSecret, "res master", hash.data(), hashLength, resumptionMaster) ||
        !ExpandSecret(h, resumptionMaster, "resumption", nonce.data(), int32_t(nonce.size()), out))
        return Fail("ticket PSK failed");
    psk->assign(out, out + hashLength);
    return true;
}

bool TlsPeerSession::SendTicket(const TlsPeerTicket& ticket) {
    return Send(TlsPeerRecord{22, NewSessionTicket(ticket)});
}

// A true return with accept unset means a full handshake goes on; false means the test has failed.
bool TlsPeerSession::ChoosePsk(const TlsPeerOptions& options, bool* accept) {
    *accept = false;
    if (!options.psk || options.psk->empty() || clientHello.pskIdentities.empty()) return true;
    if (options.psk->size() != size_t(hashLength))
        return Fail("the PSK does not fit the suite's hash");
    size_t index = size_t(options.pskIdentity);
    // An index outside the client's list skips the binder check and is still accepted, so the peer
    // can select an identity that was never offered.
    bool offered = options.pskIdentity >= 0 && index < clientHello.pskIdentities.size();
    if (offered && !CheckBinder(*options.psk, index)) return false;
    *accept = true;
    return true;
}

// The binder covers what came before this ClientHello (a HelloRetryRequest
// exchange) and the ClientHello up to its list of binders.
bool TlsPeerSession::CheckBinder(const TlsBytes& psk, size_t identity) {
    if (identity >= clientHello.pskBinders.size()) return Fail("no binder for the identity");
    const ZTlsHashSuite& h = *ZTlsHashSuite::ForLength(hashLength);
    // The transcript must already end with this ClientHello, which is taken off and put back
    // shortened. With 900 bytes in all, a 300-byte hello and binders at 265, the hash covers 600 +
    // 265 = 865 bytes.
    TlsBytes covered(transcript.begin(), transcript.end() - long(clientHello.message.size()));
    covered.insert(covered.end(), clientHello.message.begin(),
                   clientHello.message.begin() + long(clientHello.pskBindersAt));
    const uint8_t nothing = 0;
    uint8_t early[48], binderKey[48], emptyHash[48], hash[48], binder[48];
    h.hash(&nothing, 0, emptyHash);
    h.hash(covered.data(), int32_t(covered.size()), hash);
    using namespace ZTls13Steps;
    if (!EarlySecret(h, psk.data(), int32_t(psk.size()), early) ||
        !ExpandSecret(h, early, "res binder", emptyHash, h.length, binderKey) ||
        !FinishedMac(h, binderKey, hash, binder))
        return Fail("binder computation failed");
    if (clientHello.pskBinders[identity] != TlsBytes(binder, binder + h.length))
        return Fail("the PSK binder is wrong");
    return true;
}

} // namespace ztest
