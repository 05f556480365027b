// Response heads from a server: the status line, the common header parser
// and the TLS reader's re-read must end with a result, never a crash.
#include <cstddef>
#include <cstdint>

#include "ZHttpResponseHead.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    const char* text = reinterpret_cast<const char*>(data);
    ZHttpResponse response;
    int32_t status = 0;
    ZString version;
    ZHttpParseStatusLine(text, int32_t(size), &status, &version);
    bool malformed = false;
    ZHttpParseResponseHeaders(text, int32_t(size), &response, &malformed);
    bool mustClose = false;
    ZHttpRereadTlsHeaders(text, int32_t(size), &response, &mustClose);
    if (response.location.Length() > ZHttpResponse::kMaxLocationTls) __builtin_trap();
    (void)response.HeaderValue("Alt-Svc");
    return 0;
}
