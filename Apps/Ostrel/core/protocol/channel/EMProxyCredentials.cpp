/*
 * Both buffers that hold the secret, joined and encoded, are wiped before the return; if the
 * encode buffer comes back null, the result is just "Basic ".
 */
#include "EMProxyCredentials.h"

#include "ZBase64.h"
#include "ZBytes.h"

ZString EMProxyBasicAuthorization(const ZString& user, const ZString& password) {
    ZString joined = user;
    joined.AppendChar(':');
    joined.Append(password);
    // For "a" and "b" the joined text is 3 bytes, which encode to 4 characters.
    int32_t encodedLength = int32_t(ZBase64EncodedLength(joined.Length()));
    ZString out = ZString::FromCString("Basic ");
    ZBytes encoded = ZBytes::WithSize(encodedLength, false);
    if (!encoded.IsNull()) {
        ZBase64Encode(reinterpret_cast<const uint8_t*>(joined.CStr()), joined.Length(),
                      reinterpret_cast<char*>(encoded.WritableData()));
        out.AppendRaw(encodedLength, reinterpret_cast<const char*>(encoded.Data()));
    }
    encoded.SecureRelease();
    joined.SecureClear();
    return out;
}
