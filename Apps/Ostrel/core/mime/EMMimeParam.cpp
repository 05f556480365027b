// Parameters of structured header values (Content-Type, Content-Disposition):
// plain tokens, quoted strings and the RFC 2231 charset'language'text form.
#include "EMMimeCharset.h"
#include "EMMimeHeader.h"
#include "EMMimeReader.h"
#include "EMMimeScan.h"

namespace {

using EMMimeScan::IsSpaceOrTab;

struct RawParam {
    ZString text;
    bool extended = false; // the name carried '*'
};

// The value after "=": a quoted string (backslash escapes one byte) or a
// token ending at white space or ';'.
void ReadValue(const char* value, int32_t length, int32_t at, ZString& out) {
    if (value[at] == '"') {
        at++;
        while (at < length && value[at] != '"') {
            if (value[at] == '\\' && at + 1 < length) at++;
            out.AppendChar(value[at]);
            at++;
        }
        return;
    }
    int32_t end = at;
    while (end < length && value[end] != '\t' && value[end] != '\r' && value[end] != '\n' &&
           value[end] != ' ' && value[end] != ';')
        end++;
    out.AppendRaw(end - at, value + at);
}

// Finds `name` at the start of the value or after white space or ';',
// followed by an optional '*' and '='. False when absent.
bool FindRaw(const char* value, const char* name, RawParam* param) {
    int32_t length = ZString::StrLen(value);
    int32_t nameLength = ZString::StrLen(name);
    if (nameLength == 0) return false;
    for (int32_t at = 0; at + nameLength <= length; at++) {
        if (at > 0 && !IsSpaceOrTab(value[at - 1]) && value[at - 1] != ';') continue;
        if (!ZAscii::EqualNoCase(value + at, name, nameLength)) continue;
        int32_t p = at + nameLength;
        bool extended = p < length && value[p] == '*';
        if (extended) p++;
        while (p < length && IsSpaceOrTab(value[p]))
            p++;
        if (p >= length || value[p] != '=') continue;
        p++;
        while (p < length && IsSpaceOrTab(value[p]))
            p++;
        param->extended = extended;
        if (p < length) ReadValue(value, length, p, param->text);
        return true;
    }
    return false;
}

// Appends text[begin, end) with each "%XX" turned into its byte; a '%'
// without two hexadecimal digits stays as it is.
void AppendPercentDecoded(ZString& bytes, const char* t, int32_t begin, int32_t end) {
    for (int32_t i = begin; i < end; i++) {
        int hi = -1, lo = -1;
        if (t[i] == '%' && i + 2 < end) {
            hi = ZAscii::HexValue(t[i + 1]);
            lo = ZAscii::HexValue(t[i + 2]);
        }
        if (hi >= 0 && lo >= 0) {
            bytes.AppendChar(char(hi * 16 + lo));
            i += 2;
        } else {
            bytes.AppendChar(t[i]);
        }
    }
}

ZString ToUtf8(const ZString& bytes, const ZString& charset) {
    ZString utf8 = EMMime::DecodeCharset(reinterpret_cast<const uint8_t*>(bytes.CStr()),
                                         uint32_t(bytes.Length()), charset.CStr());
    return EMMime::DecodeRfc2047(utf8.CStr());
}

// The apostrophes of charset'language'text, or false.
bool FindApostrophes(const ZString& text, int32_t* first, int32_t* second) {
    *first = text.FindChar('\'');
    *second = *first < 0 ? -1 : text.FindCharFrom('\'', *first + 1);
    return *second > *first;
}

// charset'language'%XX-text to UTF-8.
ZString DecodeExtended(const ZString& text, int32_t first, int32_t second) {
    ZString charset, bytes;
    text.Left(charset, first);
    AppendPercentDecoded(bytes, text.CStr(), second + 1, text.Length());
    return ToUtf8(bytes, charset);
}

constexpr int32_t kMaxSections = 100;

// RFC 2231 continuations name*0, name*1 ... joined in order; sections
// marked with '*' are percent-decoded, the first of them may name the
// charset. Empty when there is no name*0.
ZString JoinSections(const char* value, const char* name) {
    ZString charset, bytes;
    for (int32_t k = 0; k < kMaxSections; k++) {
        ZString key;
        ZString::Format(key, "%s*%d", name, k);
        RawParam section;
        if (!FindRaw(value, key.CStr(), &section)) break;
        const ZString& text = section.text;
        int32_t first, second, from = 0;
        if (k == 0 && section.extended && FindApostrophes(text, &first, &second)) {
            text.Left(charset, first);
            from = second + 1;
        }
        if (section.extended)
            AppendPercentDecoded(bytes, text.CStr(), from, text.Length());
        else
            bytes.Append(text);
    }
    return bytes.IsEmpty() ? ZString() : ToUtf8(bytes, charset);
}

} // namespace

namespace EMMime {

ZString GetHeaderParam(const char* value, const char* name) {
    if (!value || !name) return ZString();
    RawParam param;
    if (!FindRaw(value, name, &param)) return JoinSections(value, name);
    if (param.text.IsEmpty()) return ZString();
    int32_t first, second;
    if (FindApostrophes(param.text, &first, &second) &&
        (param.extended || param.text.Find("''") >= 0))
        return DecodeExtended(param.text, first, second);
    return DecodeRfc2047(param.text.CStr());
}

} // namespace EMMime
