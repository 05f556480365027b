// One IMAP command round over a channel: log it as "C: " lines with the
// secret masked, write it, wipe it, read the reply. Shared by the opening
// and the authentication steps.
#pragma once

#include <cstdint>

#include "ZBytes.h"
#include "ZString.h"

class EMMailChannel;
class ZIMAPClient;
struct EMAccount;

// The engine's result for the reply, or 6 for an empty (refused) command or
// a failed write.
int32_t EMImapRound(EMMailChannel& channel, ZIMAPClient& engine, ZString& transcript,
                    ZBytes& command, const char* secret, uint32_t timeoutMs);

// Authenticates by the account's mechanism (EMImapOpen.h); false with the
// user text in *error.
bool EMImapAuthenticate(EMMailChannel& channel, ZIMAPClient& engine, const EMAccount& account,
                        ZString& transcript, ZString* error);
