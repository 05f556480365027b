// One POP3 conversation of the sync job: the channel, the client engine
// and the job's transcript.
#pragma once

#include <cstdint>

#include "EMMailChannel.h"
#include "EMSyncJob.h"
#include "ZBytes.h"
#include "ZPOP3Client.h"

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

    EMSyncJobContext& context;
    EMMailChannel& channel;
    ZPOP3Client engine;
};

// USER/PASS or the account's SASL mechanism (EMSyncJob.h); false with the
// job's error set and the channel closed.
bool EMPop3Authenticate(EMPop3Session& session);
