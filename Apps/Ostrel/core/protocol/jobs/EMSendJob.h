// The send job: checks one outgoing message's envelope, serialises it once
// (EMMime::BuildEml) and submits it by SMTP: to the account's server in
// SendCoroutine (job frame, send token), or for demo accounts to the
// in-process SMTP server in memory.
//
// Authentication by saslMech, never downgraded silently: 2, 3 and 4 use
// AUTH CRAM-MD5, SCRAM-SHA-256 and XOAUTH2 when the EHLO reply lists them;
// otherwise PLAIN then LOGIN, and those only over TLS unless the account's
// security is plain. A mechanism missing on an unencrypted connection is a
// clear error naming it and the server's list; no password goes out in the
// clear.
#pragma once

#include <cstdint>

#include "EMJobFrame.h"
#include "ZBytes.h"
#include "ZString.h"

struct EMAccount;
struct EMMessage;
struct EMProtoTrace;

// At most this many addresses in each of To, Cc and Bcc.
inline constexpr int32_t kEMMaxAddressesPerField = 32;

struct EMSendJobContext {
    EMJobContext frame; // loop, token, account, error, ok
    ZString sender;
    const ZString* recipients = nullptr; // in order
    int32_t recipientCount = 0;
    ZBytes eml;
    ZString transcript;
    bool sizeAdvertised = false; // EHLO listed SIZE
    uint64_t sizeLimit = 0;      // its limit in bytes, 0: none given
    bool smtpUtf8 = false;       // EHLO listed SMTPUTF8
};

namespace EMProtocol {

// Submits message; true when the server accepted it. *outEml (may be null)
// receives the bytes submitted; trace (may be null) is filled on success and
// on SMTP failures, not when an envelope check fails; *error (may be null)
// gets the user text of a failure.
bool SendMail(const EMAccount& account, const EMMessage& message, ZBytes* outEml,
              EMProtoTrace* trace, ZString* error);

// 1 to 254 bytes without control bytes, an "@" (the first one) neither first
// nor last, and no space, '"', '<', '>' or '\'.
bool IsValidSmtpAddress(const char* address);

// The SMTP port of the account: its own, or 587 for STARTTLS and plain and
// 465 for implicit TLS when it is 0.
uint16_t SmtpPort(const EMAccount& account);

// The body of a real send in the job frame; frame.job must point at the
// EMSendJobContext.
void SendCoroutine(EMJobContext* frame);

} // namespace EMProtocol
