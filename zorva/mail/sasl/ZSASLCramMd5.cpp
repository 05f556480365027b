// CRAM-MD5: the user name and the HMAC-MD5 of the server's challenge.
#include "ZSASL.h"

#include "ZBytes.h"
#include "ZHmac.h"
#include "ZSASLSecret.h"
#include "ZSecureZero.h"

ZString ZSASL::CramMd5Response(const char* user, const char* password, const char* challenge) {
    if (!user || !password || !challenge) return ZString();
    ZBytes decoded;
    if (!ZBytes::FromBase64(challenge, uint64_t(ZString::StrLen(challenge)), false, &decoded))
        return ZString();
    if (decoded.Size() == 0) return ZString();
    uint8_t digest[16];
    // The password is the key and the decoded challenge is the data; hashing the base64 text
    // instead would give a digest the server can't match.
    ZHmac::Md5(password, ZString::StrLen(password), decoded.Data(), decoded.Size(), digest);
    static const char kHex[] = "0123456789abcdef";
    char hex[32];
    for (int i = 0; i < 16; i++) {
        // The high half of each byte comes first: 0xA7 becomes "a7".
        hex[2 * i] = kHex[digest[i] >> 4];
        hex[2 * i + 1] = kHex[digest[i] & 15];
    }
    ZSASLSecret message;
    message.Add(user);
    message.AddByte(' ');
    message.AddData(hex, 32);
    // The message has its own copy of the hex text by now, and its destructor wipes that copy
    // after the base64 is made.
    ZSecureZero(digest, sizeof digest);
    ZSecureZero(hex, sizeof hex);
    decoded.SecureRelease();
    return message.ToBase64();
}
