// After a UIDVALIDITY reset: the server's messages paired with the stored
// ones (EMSyncState says by what), in up to two rounds of FETCH answers:
// the envelopes of all, then the header blocks of the few without a
// Message-ID whose size alone could not tell.
#pragma once

#include <cstdint>

#include "EMMailDigest.h"
#include "ZString.h"

class ZIMAPClient;
struct EMKnownEnvelope;
struct EMSyncState;
struct ZArray;

class EMEnvelopePairing {
public:
    EMEnvelopePairing() = default;
    ~EMEnvelopePairing();
    EMEnvelopePairing(const EMEnvelopePairing&) = delete;
    EMEnvelopePairing& operator=(const EMEnvelopePairing&) = delete;

    // From the answer to UID FETCH 1:* (UID RFC822.SIZE BODY.PEEK[HEADER.
    // FIELDS (MESSAGE-ID)]): pairs by Message-ID and size, pushing old UID,
    // new UID (uint32) into pairs. False when memory runs out.
    bool PairByMessageId(const ZIMAPClient& reply, const EMSyncState& state, ZArray* pairs);

    // Up to most UIDs, comma-separated, of server messages without a
    // Message-ID whose header block may prove a pairing, from *next on;
    // empty when none is left.
    ZString HeaderUidSet(int32_t* next, int32_t most) const;
    // The header blocks in an answer to UID FETCH set (UID BODY.PEEK[HEADER]).
    void ReadHeaders(const ZIMAPClient& reply);
    // Pairs each stored message without a Message-ID with the first server
    // message whose header block equals its file's. False without memory.
    bool PairByHeaders(ZArray* pairs);

private:
    struct Server {
        uint32_t uid;
        uint32_t size;
        uint64_t idHash;
        bool claimed;
        bool wantHead; // its header block may pair it
        bool hasHead;  // the server sent it: head is its digest
        EMMailDigest head;
    };
    struct Stored {
        const EMKnownEnvelope* e;
        bool paired;
        bool wantHead; // a server message's header block may pair it
    };
    int32_t* LowerBound(const EMKnownEnvelope& e) const;
    Server* FirstExact(const EMKnownEnvelope& e);
    Server* Nearest(const EMKnownEnvelope& e);
    bool Claim(Server* s, Stored& d, ZArray* pairs);
    bool Near(const Stored& d, const Server& s) const;
    void MarkWantedHeads();

    Server* m_server = nullptr; // by UID
    int32_t m_serverCount = 0;
    int32_t* m_order = nullptr; // server indices by Message-ID hash, then size
    Stored* m_stored = nullptr; // by UID
    int32_t m_storedCount = 0;
};
