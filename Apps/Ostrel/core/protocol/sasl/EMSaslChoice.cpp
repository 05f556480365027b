/*
 * Maps an account's mechanism number to its SASL name and makes the random client nonce for SCRAM.
 */
#include "EMSaslChoice.h"

#include "EMAccount.h"
#include "ZBase64.h"
#include "ZRandom.h"
#include "ZSecureZero.h"

const char* EMProtocol::SaslMechanismName(int32_t saslMech) {
    switch (saslMech) {
    case kEMSaslCramMd5:
        return "CRAM-MD5";
    case kEMSaslScramSha256:
        return "SCRAM-SHA-256";
    case kEMSaslXOAuth2:
        return "XOAUTH2";
    default:
        return nullptr;
    }
}

ZString EMProtocol::ScramNonce() {
    uint8_t random[18];
    // 18 bytes encode to exactly 24 characters without "=" padding; no terminator fits, so the
    // length is passed on explicitly.
    char text[24];
    if (!ZRandom::Fill(random, sizeof random)) return ZString();
    ZBase64Encode(random, sizeof random, text);
    ZSecureZero(random, sizeof random);
    return ZString::FromData(text, sizeof text);
}
