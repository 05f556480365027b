// Escaping for the envelopes the native side writes, and the UTF-8 repair
// every script needs before the engine takes it.
#include "ZUtf.h"
#include "ZWebView.h"

void ZWebView::AppendJsonEscaped(ZString& out, const char* text) {
    if (text == nullptr || text[0] == 0) return;
    int32_t length = ZString::StrLen(text);
    out.Reserve(out.Length() + 64 + length);
    int32_t run = 0;
    for (int32_t i = 0; i < length; ++i) {
        unsigned char c = (unsigned char)text[i];
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.AppendRaw(i - run, text + run);
        run = i + 1;
        char escaped[8];
        if (c == '"' || c == '\\') {
            out.AppendChar('\\');
            out.AppendChar(char(c));
        } else if (c == '\n' || c == '\r' || c == '\t') {
            escaped[0] = '\\';
            escaped[1] = c == '\n' ? 'n' : c == '\r' ? 'r' : 't';
            out.AppendRaw(2, escaped);
        } else {
            static const char kHex[] = "0123456789ABCDEF";
            const char unit[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
            out.AppendRaw(6, unit);
        }
    }
    out.AppendRaw(length - run, text + run);
}

void ZWebView::MakeValidUtf8(ZString& text) {
    int32_t length = text.Length();
    if (ZUtf::IsValidUtf8(text.CStr(), length) && ZString::StrLen(text.CStr()) == length) return;
    ZString repaired;
    repaired.Reserve(length + 16);
    const char* bytes = text.CStr();
    for (int32_t i = 0; i < length;) {
        uint32_t cp = 0;
        int32_t n = ZUtf::DecodeReplacing(bytes + i, length - i, &cp);
        if (cp == 0) {
            repaired.AppendRaw(3, "\xEF\xBF\xBD"); // a NUL would end the script early
        } else if (cp == ZUtf::kReplacement) {
            AppendUtf8(repaired, cp);
        } else {
            repaired.AppendRaw(n, bytes + i);
        }
        i += n;
    }
    text.Swap(repaired);
}
