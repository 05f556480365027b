// After a UIDVALIDITY reset: the server's messages paired with the stored
// ones, in up to two rounds of FETCH answers (the envelopes of all, then
// the header blocks of those without a Message-ID), only where the pair is
// proven one to one. A stored message takes a server UID when both hold the
// same size and either the same Message-ID or, without one, the same
// header block, and that Message-ID or header block is held once on each
// side. Everything else is left to be fetched and known by its bytes.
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

    // Whether a header block may still prove a pair: a stored message
    // without a Message-ID, of a size a server message without one has,
    // whose file's header block the store holds once. Reads the files of
    // the stored messages without a Message-ID; any that cannot be read
    // could hold any header block, and then none proves anything.
    bool WantsHeaders();
    // Up to most UIDs, comma-separated, of the server messages without a
    // Message-ID (all of them: a header block held twice proves nothing),
    // from *next on; empty when none is left.
    ZString HeaderUidSet(int32_t* next, int32_t most) const;
    // The header blocks in an answer to UID FETCH set (UID BODY.PEEK[HEADER]).
    void ReadHeaders(const ZIMAPClient& reply);
    // Pairs the stored messages WantsHeaders found with the one server
    // message of their header block and size. Nothing when the server left
    // out any header block asked for. False without memory.
    bool PairByHeaders(ZArray* pairs);

private:
    struct Server {
        uint32_t uid;
        uint32_t size;
        uint64_t idHash;
        bool claimed;
        bool wantHead; // asked for its header block
        bool hasHead;  // the server sent it: head is its digest
        EMMailDigest head;
    };
    struct Stored {
        const EMKnownEnvelope* e;
        bool candidate; // its header block may pair it
        EMMailDigest head;
    };
    bool Claim(Server* s, const Stored& d, ZArray* pairs);
    bool ReadStoredHeads();

    Server* m_server = nullptr; // by UID
    int32_t m_serverCount = 0;
    int32_t* m_order = nullptr; // server indices, by the key a round needs
    Stored* m_stored = nullptr; // by Message-ID hash
    int32_t m_storedCount = 0;
    int32_t* m_heads = nullptr; // stored without a Message-ID, by header digest
    int32_t m_headCount = 0;
};
