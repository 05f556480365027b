// Opening an IMAP connection for the IMAP jobs (sync, connection test,
// remote actions, append): connect by the account's security (implicit TLS,
// STARTTLS with one TLS 1.2 retry on a new connection, or plain), read the
// greeting, authenticate, announce the client with ID.
//
// Authentication by the account's saslMech, never downgraded silently:
// 0 and 1 LOGIN; 2 CRAM-MD5, 3 SCRAM-SHA-256 (the server's signature is
// checked), 4 XOAUTH2 by AUTHENTICATE when CAPABILITY lists the mechanism.
// A listed-missing mechanism falls back to LOGIN only over TLS; on a plain
// connection the opening fails with a text naming the mechanism and the
// server's list. LOGIN without TLS happens only for recvSecurity 2 (the
// user's explicit choice). Every credential is masked in the transcript.
#pragma once

#include <cstdint>

#include "ZString.h"

class EMMailChannel;
class ZIMAPClient;
struct EMAccount;

namespace EMProtocol {

constexpr uint32_t kImapReplyTimeoutMs = 8000;
constexpr uint32_t kImapIdTimeoutMs = 6000;
constexpr uint32_t kImapAuthTimeoutMs = 8000;
constexpr uint32_t kStartTlsTimeoutMs = 10000;

// Inside a job's coroutine. True once logged in (the engine authenticated);
// on failure the channel is closed and *error (may be null) holds the user
// text: the channel's for connect and upgrade failures, else the greeting,
// STARTTLS, mechanism or login text (EMJobTexts.h) with the server's status.
// capabilities (may be null) gets the words of the "[CAPABILITY ...]" code
// the login's completion carried, space-separated; empty when it had none
// (they may differ from those before login, so only these are asked for).
bool OpenImapChannel(EMMailChannel& channel, ZIMAPClient& engine, const EMAccount& account,
                     ZString& transcript, ZString* error, ZString* capabilities = nullptr);

// What the server said in answer to the last command, for an error text:
// the status text after a tagged completion (result OK, NO or BAD), "BYE "
// and its text when the server closed the connection with one, else the
// text that it said nothing.
ZString ImapServerWords(const ZIMAPClient& engine, int32_t result);

// The IMAP port of the account: its own, or 993 for implicit TLS and 143
// for the others when it is 0.
uint16_t ImapPort(const EMAccount& account);

} // namespace EMProtocol
