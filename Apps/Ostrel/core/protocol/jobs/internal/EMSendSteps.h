// The parts of the send job behind SendMail: the envelope it checked and
// the simulated submission.
#pragma once

#include <cstdint>

#include "EMSendJob.h"

// To, Cc and Bcc hold at most 32 addresses each.
inline constexpr int32_t kEMMaxRecipients = 3 * kEMMaxAddressesPerField;

struct EMSendEnvelope {
    ZString sender;
    ZString host;
    ZString recipients[kEMMaxRecipients];
    int32_t recipientCount = 0;
    ZBytes eml;
};

// The in-process submission of a demo account: false with the text in
// *error; on success *outEml (may be null) gets what the server stored.
bool EMSimulatedSend(const EMAccount& account, const EMSendEnvelope& envelope, ZBytes* outEml,
                     EMProtoTrace* trace, ZString* error, int64_t startMs);
