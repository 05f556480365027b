#include <cstring>

#include "EMMimeAddress.h"
#include "EMMimeHeader.h"
#include "EMTextSink.h"

namespace {

bool IsAddressByte(uint8_t c) {
    return c >= 0x21 && c != 0x7F && c != '"' && c != '<' && c != '>' && c != '\\';
}

ZString CleanAddress(const char* text, int32_t length) {
    EMTextSink out(length);
    if (!out.Ensure(length)) return ZString();
    for (int32_t i = 0; i < length; i++)
        if (IsAddressByte(uint8_t(text[i]))) out.Put(text[i]);
    return out.Take();
}

ZString Trimmed(const char* text, int32_t length) {
    ZString s = ZString::FromData(text, length);
    s.Trim();
    return s;
}

// "Name" -> Name, with each backslash dropped and the byte after it kept.
void Unquote(ZString& name) {
    int32_t n = name.Length();
    const char* p = name.CStr();
    if (n <= 1 || p[0] != '"' || p[n - 1] != '"') return;
    EMTextSink out(n);
    if (!out.Ensure(n)) return;
    for (int32_t i = 1; i < n - 1; i++) {
        if (p[i] == '\\') {
            if (++i >= n - 1) break;
        }
        out.Put(p[i]);
    }
    name = out.Take();
}

// The last "<" outside quotes and the first ">" after it; -1 when absent.
void FindAngles(const ZString& text, int32_t* open, int32_t* close) {
    *open = *close = -1;
    bool quoted = false;
    const char* p = text.CStr();
    for (int32_t i = 0; i < text.Length(); i++) {
        char c = p[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (quoted) {
            if (c == '\\') i++;
        } else if (c == '<') {
            *open = i;
            *close = -1;
        } else if (c == '>' && *close < 0 && *open >= 0) {
            *close = i;
        }
    }
}

void SplitMailbox(const ZString& text, ZString& name, ZString& address) {
    const char* p = text.CStr();
    int32_t open, close;
    FindAngles(text, &open, &close);
    if (open >= 0 && close > open) {
        name = Trimmed(p, open);
        Unquote(name);
        address = CleanAddress(p + open + 1, close - open - 1);
        return;
    }
    int32_t paren = text.FindChar('(');
    int32_t addressLength = text.Length();
    if (paren > 0) {
        int32_t end = text.FindChar(')');
        if (end > paren) name = Trimmed(p + paren + 1, end - paren - 1);
        addressLength = paren;
    }
    ZString part = Trimmed(p, addressLength);
    address = CleanAddress(part.CStr(), part.Length());
}

} // namespace

ZString EMMime::FormatAddress(const char* displayName, const char* address) {
    ZString addr = address ? CleanAddress(address, int32_t(strlen(address))) : ZString();
    ZString name = SanitizeHeaderCString(displayName);
    name.Trim();
    if (name.IsEmpty() || name.Equals(addr)) return addr;
    const char* p = name.CStr();
    bool wide = false;
    for (int32_t i = 0; i < name.Length(); i++)
        wide |= uint8_t(p[i]) >= 0x80;
    EMTextSink out(int64_t(name.Length()) * 2 + addr.Length() + 8);
    if (wide) {
        ZString encoded = EncodeRfc2047(p, false);
        out.PutData(encoded.CStr(), encoded.Length());
    } else {
        if (!out.Ensure(name.Length() * 2 + 2)) return ZString();
        out.Put('"');
        for (int32_t i = 0; i < name.Length(); i++) {
            if (p[i] == '\\' || p[i] == '"') out.Put('\\');
            out.Put(p[i]);
        }
        out.Put('"');
    }
    out.PutData(" <", 2);
    out.PutData(addr.CStr(), addr.Length());
    out.PutData(">", 1);
    return out.Take();
}

void EMMime::ParseMailbox(const char* text, ZString* displayName, ZString* address) {
    if (displayName) displayName->Clear();
    if (address) address->Clear();
    if (!text || !*text) return;
    ZString decoded = DecodeRfc2047(text);
    ZString clean = SanitizeHeaderCString(decoded.CStr());
    clean.Trim();
    ZString name, addr;
    SplitMailbox(clean, name, addr);
    if (name.IsEmpty()) {
        int32_t at = addr.FindChar('@');
        if (at > 0)
            addr.Left(name, at);
        else
            name = addr;
    }
    if (displayName) displayName->Swap(name);
    if (address) address->Swap(addr);
}

int32_t EMMime::ParseAddressList(const char* text, ZString* addresses, ZString* names,
                                 int32_t capacity) {
    if (!text || !*text || capacity <= 0) return 0;
    int32_t stored = 0;
    bool quoted = false;
    int32_t start = 0;
    for (int32_t i = 0;; i++) {
        char c = text[i];
        if (quoted && c == '\\' && text[i + 1]) {
            i++;
            continue;
        }
        if (c == '"') quoted = !quoted;
        bool ends = c == 0 ? !quoted : !quoted && (c == ',' || c == ';');
        if (ends && stored < capacity) {
            ZString piece = Trimmed(text + start, i - start);
            ZString name, addr;
            if (!piece.IsEmpty()) ParseMailbox(piece.CStr(), &name, &addr);
            if (!addr.IsEmpty()) {
                if (addresses) addresses[stored].Swap(addr);
                if (names) names[stored].Swap(name);
                stored++;
            }
        }
        if (ends) start = i + 1;
        if (c == 0) break;
    }
    return stored;
}
