// The per-hash entry points: each passes its hash's DigestInfo prefix
// (PKCS#1 v1.5 only), digest length and callback, and nothing else.
#include "ZRsaPkcs1.h"
#include "ZRsaPss.h"

namespace ZRsa {

// Name is pasted onto kDigestInfo, Digest and PssDigest as well as onto the function names, so all
// three symbols must exist for a hash before it can be listed. Bytes must equal the length that
// hash produces, because it is passed on as a plain number beside the callbacks. The one
// kDigestInfoPrefixBytes serves every hash here, so a prefix of another length would not fit this
// macro.
#define ZRSA_SCHEME(Name, Bytes)                                                                   \
    bool SignPkcs1##Name(const ZRsaKey* key, const uint8_t* message, int32_t length,               \
                         uint8_t* out) {                                                           \
        return SignPkcs1(key, message, length, kDigestInfo##Name, kDigestInfoPrefixBytes, Bytes,   \
                         Digest##Name, out);                                                       \
    }                                                                                              \
    bool VerifyPkcs1##Name(const ZRsaKey* key, const uint8_t* message, int32_t length,             \
                           const uint8_t* signature, int32_t signatureLength) {                    \
        return VerifyPkcs1(key, message, length, signature, signatureLength, kDigestInfo##Name,    \
                           kDigestInfoPrefixBytes, Bytes, Digest##Name);                           \
    }                                                                                              \
    bool SignPss##Name(const ZRsaKey* key, const uint8_t* message, int32_t length, uint8_t* out,   \
                       int32_t saltLength) {                                                       \
        return SignPss(PssDigest##Name, Bytes, key, message, length, out, saltLength);             \
    }                                                                                              \
    bool VerifyPss##Name(const ZRsaKey* key, const uint8_t* message, int32_t length,               \
                         const uint8_t* signature, int32_t signatureLength, int32_t saltLength) {  \
        return VerifyPss(PssDigest##Name, Bytes, key, message, length, signature, signatureLength, \
                         saltLength);                                                              \
    }

// Each line defines four functions; this one gives SignPkcs1Sha256, VerifyPkcs1Sha256,
// SignPssSha256 and VerifyPssSha256. For PSS the number is also the salt length that
// kSaltHashLength stands for, here 32 bytes.
ZRSA_SCHEME(Sha256, 32)
ZRSA_SCHEME(Sha384, 48)
ZRSA_SCHEME(Sha512, 64)

#undef ZRSA_SCHEME

} // namespace ZRsa
