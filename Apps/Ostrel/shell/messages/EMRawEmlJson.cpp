/*
 * Builds the raw EML answer in three steps: ill-formed bytes are replaced, the clean text is
 * escaped, and the result is set into the JSON. An empty message text gives ok false.
 */
#include "EMMessageCommands.h"
#include "ZJson.h"
#include "ZUtf.h"

namespace {

// Each ill-formed sequence becomes U+FFFD, so the page gets valid UTF-8.
void ReplaceInvalidUtf8(ZString& out, const ZString& text) {
    out.Clear();
    const char* p = text.CStr();
    int32_t left = text.Length();
    while (left > 0) {
        uint32_t cp = 0;
        int32_t n = ZUtf::DecodeStrict(p, left, &cp);
        if (n > 0) {
            // Copied by length, so a NUL inside the text does not cut it short.
            out.AppendRaw(n, p);
        } else {
            n = ZUtf::DecodeReplacing(p, left, &cp);
            // At least one byte is consumed each round, so the loop ends even when the decoder
            // reports no length.
            if (n <= 0) n = 1;
            out.AppendCString("\xEF\xBF\xBD");
        }
        p += n;
        left -= n;
    }
}

} // namespace

void EMBridge::RawEmlJson(ZString& out, const ZString& eml) {
    ZString clean, escaped;
    ReplaceInvalidUtf8(clean, eml);
    ZJsonEscapeText(escaped, clean);
    ZString::Format(out, "{\"ok\":%s,\"eml\":\"%s\"}", eml.IsEmpty() ? "false" : "true",
                    escaped.CStr());
}
