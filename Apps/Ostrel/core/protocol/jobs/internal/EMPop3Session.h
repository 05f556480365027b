// One POP3 conversation of the sync job: the channel, the client engine
// and the job's transcript.
#pragma once

#include <cstdint>

#include "EMMailChannel.h"
#include "EMSyncJob.h"
#include "ZBytes.h"
#include "ZPOP3Client.h"
#include "ZString.h"

inline constexpr uint32_t kEMPop3ReplyTimeoutMs = 8000;

struct EMPop3Session {
    EMPop3Session(EMSyncJobContext& c, EMMailChannel& ch) : context(c), channel(ch) {}

    // Logs command as "C: " lines (secret, may be null, masked), writes it,
    // wipes it and reads one reply (logged when log is on). The engine's
    // result, or 6 for an empty command or a failed write.
    int32_t Round(ZBytes& command, const char* secret, uint32_t timeoutMs, bool log = true);
    // Closes and sets the job's error to format filled with the engine's
    // status text; false.
    bool Fail(const char* text);
    // RETR n, or TOP n 0 with top: *result the engine's answer, *bytes the
    // body of a complete one. False when the command cannot be written.
    bool Fetch(int32_t number, bool top, ZBytes* bytes, int32_t* result);
    // RETR of one message; false when the command cannot be written.
    bool Retrieve(int32_t number, ZBytes* bytes);
    // The message, parsed and given the key, into the job's next slot.
    void Keep(const ZBytes& bytes, const ZString& key);
    // Whether the store holds the key (the job's POP3 uids).
    bool Held(const ZString& key) const;
    // A slot left and the job not cancelled.
    bool Room() const;

    EMSyncJobContext& context;
    EMMailChannel& channel;
    ZPOP3Client engine;
};

// USER/PASS or the account's SASL mechanism (EMSyncJob.h); false with the
// job's error set and the channel closed.
bool EMPop3Authenticate(EMPop3Session& session);

// The fetch from a server without UIDL (EMSyncPop3Heads.cpp).
void EMPop3FetchByHeaders(EMPop3Session& session);
