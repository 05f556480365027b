// The sync job: fetches the newest messages of an account's inbox that the
// store does not hold yet, over IMAP4rev1 or POP3, and hands them back as
// parsed records with the server's exact bytes beside them.
//
// Demo accounts (and calls that bring a demo payload) run the client
// engines against the in-process servers in memory; real servers are
// reached by SyncCoroutine in the job frame under the sync token.
//
// IMAP: one UID SEARCH ALL gives the inbox's UIDs; up to capacity of them
// not in knownUids are fetched newest first, each by UID FETCH; the rest
// come in later syncs. knownUids count only while the mailbox keeps the
// UIDVALIDITY they belong to; after a reset the stored messages are found
// again only where that is proven (EMSyncState). A message the server refuses
// or cannot serve is skipped and named (UID and the server's words) in the
// error, and the job ends false once the others were fetched (after a new
// connection when the server closed it); a later sync asks for it again.
// A connection that cannot be opened again, or that stalled, ends the job
// false with an error that says how many of the wanted messages arrived
// whole; those stay counted. POP3: UIDL alike ("pop3-uidl-" + UIDL), or
// without UIDL by a digest of the header block ("pop3-head-", from TOP n 0).
// A real POP3 sync never deletes anything on the server.
#pragma once

#include <cstdint>

#include "EMJobFrame.h"
#include "EMMailDigest.h"
#include "EMSyncBodies.h"
#include "ZArray.h"
#include "ZBytes.h"
#include "ZString.h"

struct EMAccount;
struct EMMessage;
struct EMProtoTrace;

// A stored inbox message as a UIDVALIDITY reset matches it to the
// server's: by Message-ID and size, since its UID no longer counts.
struct EMKnownEnvelope {
    // Under the old UIDVALIDITY; 0 for one an earlier reset left without a
    // UID, which is never paired but makes what it shares no proof.
    uint32_t uid = 0;
    uint32_t size = 0; // the message's bytes (the server's RFC822.SIZE)
    bool hasId = false;
    EMMailDigest id{}; // EMProtocol::MessageIdDigest of its Message-ID
    // The stored file (empty: none). Without a Message-ID its header block
    // is read after a reset (no file: no header block proves a pair); a
    // message left waiting for a UID has its whole bytes read once.
    ZString file;
    ZString record; // the store's id of the message
    // The file's size and digest (EMProtocol::FileDigest). In: the store
    // holds them for a message waiting for a UID. Out: the job read them
    // (`read`) for one it leaves waiting, so that ingest finds the message
    // among the fetched ones by a lookup instead of reading files.
    bool hasBytes = false;
    bool read = false;
    uint64_t bytesSize = 0;
    EMMailDigest bytes{};
};

// What a sync carries from one run to the next, beside the known UIDs.
struct EMSyncState {
    // In: the UIDVALIDITY the known UIDs belong to (0: unknown, taken to
    // match). Out: the one the server reported at SELECT (0: none).
    uint32_t uidValidity = 0;
    // In: the stored inbox messages of that UIDVALIDITY, and those without
    // a UID. When the server's UIDVALIDITY differs, the job fetches every
    // message's UID, RFC822.SIZE and Message-ID (no bodies) and pairs a
    // stored message with a server message only on proof that holds one to
    // one: the same size to the byte, and the same Message-ID or, without
    // one, the same header block (BODY.PEEK[HEADER], asked for only where
    // a stored message of that size may be proven), held once on each
    // side. The paired ones are skipped; the rest are fetched, and the
    // store knows its own among them by their bytes. A header round the
    // server refuses proves nothing and the job goes on; the envelope
    // round failing, or any round cut off or short of memory, ends the job
    // false with uidValidityChanged unset: nothing changes. Out: the
    // envelopes' bytes read for the messages the sync leaves waiting.
    EMKnownEnvelope* envelopes = nullptr;
    int32_t envelopeCount = 0;
    // Out: whether the UIDVALIDITY changed and the pairing finished, and
    // (may be null) the pairs proven, as uint32 values old UID, new UID. A
    // stored message of the old UIDVALIDITY without a pair has no UID
    // until the store finds its bytes among the messages fetched.
    bool uidValidityChanged = false;
    ZArray* renumbered = nullptr;
    // In: the POP3 uids the store holds ("pop3-uidl-...", "pop3-head-..."):
    // skipped; numbered and whole header-digest keys also mark their
    // digest as one of look-alikes (EMPop3Keys.h).
    const ZString* pop3Uids = nullptr;
    int32_t pop3UidCount = 0;
    // Out, may be null: capacity slots, slot i receiving the bytes of
    // messages[i] exactly as the server sent them.
    ZBytes* rawMessages = nullptr;
};

// The sync job's record, shared by SyncAccount and the coroutine.
struct EMSyncJobContext {
    EMJobContext frame;                  // loop, token, account, error, ok
    EMMessage* messages = nullptr;       // output slots
    int32_t capacity = 0;                // number of slots
    int32_t count = 0;                   // slots filled
    int32_t total = 0;                   // messages in the inbox (EXISTS, STAT)
    const uint32_t* knownUids = nullptr; // UIDs the store holds, newest first
    int32_t knownCount = 0;
    EMAccount* folderNames = nullptr; // receives special-use mailbox names
    EMSyncState* state = nullptr;     // may be null
    bool testOnly = false;            // log in, open the inbox, fetch nothing
    EMSyncBodies bodies;              // where kept bytes and bodies live
    ZString transcript;
    ZString summary;
};

namespace EMProtocol {

// Fetches up to capacity new inbox messages into messages[0..*outCount).
// Simulated when demoPayload holds bytes, demo is set or the account is a
// demo one (IsSimulatedAccount with recvHost): the payload is the in-process
// server's one message. True when the inbox was opened and read; messages
// already parsed stay counted when it ends false. trace (may be null) is
// filled unless an early check failed; *error (may be null) gets the user
// text of a failure. folderNames (may be null) receives the special-use
// names found by LIST.
bool SyncAccount(const EMAccount& account, const ZBytes* demoPayload, bool demo,
                 EMMessage* messages, int32_t capacity, int32_t* outCount, EMProtoTrace* trace,
                 ZString* error, const uint32_t* knownUids, int32_t knownCount,
                 EMAccount* folderNames, EMSyncState* state);

// The POP3 port of the account: its own, or 995 for implicit TLS and 110
// for the others when it is 0.
uint16_t Pop3Port(const EMAccount& account);

// The body of a real sync in the job frame; frame.job must point at the
// EMSyncJobContext. With testOnly it is also the connection test.
void SyncCoroutine(EMJobContext* frame);

} // namespace EMProtocol
