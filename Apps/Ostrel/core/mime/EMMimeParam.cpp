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

// charset'language'%XX-text to UTF-8; a '%' without two hex digits stays.
ZString DecodeExtended(const ZString& text, int32_t first, int32_t second) {
    ZString charset;
    text.Left(charset, first);
    ZString bytes;
    const char* t = text.CStr();
    for (int32_t i = second + 1; i < text.Length(); i++) {
        int hi = -1, lo = -1;
        if (t[i] == '%' && i + 2 < text.Length()) {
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
    ZString utf8 = EMMime::DecodeCharset(reinterpret_cast<const uint8_t*>(bytes.CStr()),
                                         uint32_t(bytes.Length()), charset.CStr());
    return EMMime::DecodeRfc2047(utf8.CStr());
}

} // namespace

namespace EMMime {

ZString GetHeaderParam(const char* value, const char* name) {
    if (!value || !name) return ZString();
    RawParam param;
    if (!FindRaw(value, name, &param) || param.text.IsEmpty()) return ZString();
    int32_t first = param.text.FindChar('\'');
    int32_t second = first < 0 ? -1 : param.text.FindCharFrom('\'', first + 1);
    if (second > first && (param.extended || param.text.Find("''") >= 0))
        return DecodeExtended(param.text, first, second);
    return DecodeRfc2047(param.text.CStr());
}

} // namespace EMMime
