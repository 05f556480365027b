// The SASL readers of server messages on arbitrary input: SCRAM server-first
// and server-final messages, attribute lists and CRAM-MD5 challenges. No
// crash or over-read; an accepted server-first yields a client-final that
// carries the server's nonce.
#include "ZBytes.h"
#include "ZSASL.h"

#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    ZString message = ZString::FromData(text.data(), int32_t(text.size()));
    ZSASL::ScramAttribute(message, 'r');
    ZSASL::ScramAttribute(message, size ? char(data[0]) : 'v');
    std::string cstr = text.substr(0, text.find('\0'));
    ZSASL::CramMd5Response("user", "password", cstr.c_str());

    // Large iteration counts only cost time.
    ZString count = ZSASL::ScramAttribute(message, 'i');
    if (count.Length() > 4 || (count.Length() == 4 && count.CStr()[0] > '5')) return 0;
    ZSASL scram;
    if (ZSASL::ScramClientFirst(scram, "user", "fyko+d2lbbFgONRv9qkxdawL").IsEmpty()) abort();
    ZString first = ZBytes::FromData(text.data(), uint32_t(text.size())).ToBase64();
    ZString final = ZSASL::ScramClientFinal(scram, first.CStr(), "pencil");
    if (!final.IsEmpty()) {
        ZBytes decoded;
        if (!ZBytes::FromBase64CStr(final.CStr(), &decoded)) abort();
        std::string f(reinterpret_cast<const char*>(decoded.Data()), size_t(decoded.Size()));
        ZString nonce = ZSASL::ScramAttribute(message, 'r');
        std::string expected =
            "c=biws,r=" + std::string(nonce.CStr(), size_t(nonce.Length())) + ",p=";
        if (f.rfind(expected, 0) != 0) abort();
    }
    ZSASL::ScramVerifyServerFinal(scram, first.CStr());
    ZSASL::ScramVerifyServerFinal(scram, cstr.c_str());
    return 0;
}
