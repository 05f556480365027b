/*
 * Turns header text into a form that can stand in a header line. The text is sanitized first, and
 * plain text is returned in that form; only text that NeedsEncoding picks out becomes one UTF-8
 * encoded word, Q or B as the caller chooses. Null or empty text, and a buffer that cannot grow,
 * give an empty string.
 */
#include "EMMimeHeader.h"
#include "EMMimeTransfer.h"
#include "EMTextSink.h"
#include "ZAscii.h"

namespace {

// Quotes and backslashes count too, since they have a meaning of their own in quoted strings. A
// literal "=?" must be encoded or a reader could take it for an encoded word. Looking at p[i + 1]
// on the last byte relies on the terminating NUL.
bool NeedsEncoding(const ZString& text) {
    const char* p = text.CStr();
    for (int32_t i = 0; i < text.Length(); i++) {
        uint8_t c = uint8_t(p[i]);
        if (c >= 0x80 || c == '"' || c == '\\') return true;
        if (c == '=' && p[i + 1] == '?') return true;
    }
    return false;
}

// '_' is left out on purpose: in Q text it stands for a space, so a real one has to go out as
// "=5F".
bool IsQLiteral(uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '!' ||
           c == '*' || c == '+' || c == '-' || c == '/';
}

// Each byte takes at most three characters, which the reserve allows for: "é" (C3 A9) becomes
// "=C3=A9".
ZString EncodeQ(const ZString& text) {
    EMTextSink out(int64_t(text.Length()) * 3 + 16);
    out.PutData("=?UTF-8?Q?", 10);
    const char* p = text.CStr();
    for (int32_t i = 0; i < text.Length(); i++) {
        if (!out.Ensure(3)) return ZString();
        uint8_t c = uint8_t(p[i]);
        if (c == ' ') {
            out.Put('_');
        } else if (IsQLiteral(c)) {
            out.Put(char(c));
        } else {
            out.Put('=');
            out.Put(ZAscii::kHexUpper[c >> 4]);
            out.Put(ZAscii::kHexUpper[c & 15]);
        }
    }
    out.PutData("?=", 2);
    return out.Take();
}

ZString EncodeB(const ZString& text) {
    ZString payload =
        EMMime::EncodeBase64(reinterpret_cast<const uint8_t*>(text.CStr()), text.Length(), false);
    if (payload.IsEmpty()) return ZString();
    EMTextSink out(int64_t(payload.Length()) + 12);
    out.PutData("=?UTF-8?B?", 10);
    out.PutData(payload.CStr(), payload.Length());
    out.PutData("?=", 2);
    return out.Take();
}

} // namespace

ZString EMMime::EncodeRfc2047(const char* text, bool qEncoding) {
    if (!text || !*text) return ZString();
    ZString clean = SanitizeHeaderCString(text);
    if (clean.IsEmpty() || !NeedsEncoding(clean)) return clean;
    return qEncoding ? EncodeQ(clean) : EncodeB(clean);
}
