/*
 * Splits the part of a vCard line before its value into a property name and the parameters that
 * say how the value is written: encoding, charset and whether it is a URI. EMReadVCardHead cuts
 * the head at each unquoted ';' with ParameterEnd and hands the pieces in order to TakeParameter,
 * which ignores those it does not know. The name and charset in the result are views into the
 * caller's text, which must outlive them.
 */
#include <cstring>

#include "EMVCardProperty.h"
#include "ZAscii.h"

namespace EMMime {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// [p, end) without the blanks around it and one pair of double quotes.
ZStringView Trimmed(const char* p, const char* end) {
    while (p < end && IsBlank(*p))
        p++;
    while (end > p && IsBlank(end[-1]))
        end--;
    if (end - p >= 2 && *p == '"' && end[-1] == '"') {
        p++;
        end--;
    }
    return {p, int32_t(end - p)};
}

bool Is(ZStringView v, const char* word) {
    return ZAscii::EqualNoCase(v.text, v.length, word, int32_t(strlen(word)));
}

// The encoding a word names; false for a word that names none.
bool EncodingOf(ZStringView word, EMVCardHead::Encoding* encoding) {
    if (Is(word, "QUOTED-PRINTABLE")) {
        *encoding = EMVCardHead::kQuotedPrintable;
    } else if (Is(word, "B") || Is(word, "BASE64")) {
        *encoding = EMVCardHead::kBase64;
    } else if (Is(word, "8BIT") || Is(word, "7BIT")) {
        *encoding = EMVCardHead::kPlain;
    } else {
        // *encoding stays untouched here, so an unknown word keeps what an earlier parameter set.
        return false;
    }
    return true;
}

// Where the parameter at p ends: the next ';' outside double quotes.
const char* ParameterEnd(const char* p, const char* end) {
    bool quoted = false;
    for (; p < end; p++) {
        if (*p == '"')
            quoted = !quoted;
        else if (*p == ';' && !quoted)
            break;
    }
    return p;
}

void TakeParameter(EMVCardHead* head, const char* p, const char* end) {
    const char* eq = static_cast<const char*>(memchr(p, '=', size_t(end - p)));
    if (!eq) {
        // vCard 2.1 writes type and encoding words without a key.
        ZStringView word = Trimmed(p, end);
        // A bare "B" sets nothing; it names base64 only as ENCODING=B, while a bare BASE64 does
        // count.
        if (!Is(word, "B")) EncodingOf(word, &head->encoding);
        return;
    }
    ZStringView key = Trimmed(p, eq);
    ZStringView value = Trimmed(eq + 1, end);
    if (Is(key, "ENCODING"))
        EncodingOf(value, &head->encoding);
    else if (Is(key, "CHARSET"))
        head->charset = value;
    else if (Is(key, "VALUE"))
        head->uri = Is(value, "URI");
}

} // namespace

EMVCardHead EMReadVCardHead(ZStringView text) {
    EMVCardHead head;
    const char* end = text.text + text.length;
    const char* nameEnd = ParameterEnd(text.text, end);
    // Scans back to the last '.' before the first unquoted ';', so "item1.EMAIL;TYPE=HOME" gives
    // EMAIL.
    const char* name = nameEnd;
    while (name > text.text && name[-1] != '.')
        name--;
    head.name = Trimmed(name, nameEnd);
    for (const char* p = nameEnd; p < end;) {
        // p stands on a ';' here; without the ++p the loop would never move past it.
        const char* stop = ParameterEnd(++p, end);
        TakeParameter(&head, p, stop);
        p = stop;
    }
    return head;
}

bool EMVCardHeadIsQuotedPrintable(const char* head, int32_t length) {
    return EMReadVCardHead({head, length}).encoding == EMVCardHead::kQuotedPrintable;
}

} // namespace EMMime
