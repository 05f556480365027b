// The AUTHENTICATE PLAIN line with its initial response, for callers that
// have no engine (the SASL self-check).
#include "ZIMAPClient.h"

#include <cstring>

#include "ZSASL.h"

// Measures everything first and fills one exact allocation. For tag "A1" that is 2 + 20 + the
// response length + 2 bytes.
ZBytes ZIMAPBuildAuthenticatePlain(const char* tag, const char* user, const char* password,
                                   const char* authzid) {
    if (!tag) tag = "A1";
    if (!*tag) return ZBytes();
    for (const char* p = tag; *p; p++)
        if (uint8_t(*p) < 0x21 || uint8_t(*p) > 0x7E) return ZBytes();
    ZString response = ZSASL::PlainResponse(user, password, authzid);
    // An empty response is how refused credentials show up here, so no half-built line goes out.
    if (response.IsEmpty()) return ZBytes();
    static const char kMiddle[] = " AUTHENTICATE PLAIN ";
    int32_t tagLength = ZString::StrLen(tag), middle = int32_t(sizeof kMiddle) - 1;
    ZBytes line = ZBytes::WithSize(tagLength + middle + response.Length() + 2, false);
    if (!line.IsNull()) {
        uint8_t* out = line.WritableData();
        memcpy(out, tag, size_t(tagLength));
        memcpy(out + tagLength, kMiddle, size_t(middle));
        memcpy(out + tagLength + middle, response.CStr(), size_t(response.Length()));
        memcpy(out + tagLength + middle + response.Length(), "\r\n", 2);
    }
    // The response encodes the password, so it is wiped on this path even when the line could not
    // be allocated.
    response.SecureClear();
    return line;
}
