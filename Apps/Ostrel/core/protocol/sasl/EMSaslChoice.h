// What the IMAP, POP3 and SMTP authentications share: the SASL mechanism an
// account asks for and the client nonce of SCRAM.
#pragma once

#include <cstdint>

#include "ZString.h"

namespace EMProtocol {

// "CRAM-MD5", "SCRAM-SHA-256" or "XOAUTH2" for saslMech 2, 3 and 4; null
// for the password mechanisms (0 PLAIN, 1 LOGIN and anything else).
const char* SaslMechanismName(int32_t saslMech);

// 24 base64 characters from 18 random bytes; empty when the random source
// fails.
ZString ScramNonce();

} // namespace EMProtocol
