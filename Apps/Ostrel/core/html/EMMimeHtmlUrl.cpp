#include "EMHtmlEntities.h"
#include "EMMimeHtml.h"
#include "EMMimeHtmlScan.h"
#include "ZUtf.h"

#include <cstring>

using namespace EMHtmlScan;

namespace {

bool IsDropped(unsigned char c) {
    return c <= ' ' || c == 0x7F;
}

// Copies an undecodable reference as text: the '&' and what follows up to
// the next white space, control byte, DEL or '&'. Returns the next index.
int32_t CopyLiteral(const char* v, int32_t n, int32_t i, ZString& out) {
    int32_t end = i + 1;
    while (end < n && !IsDropped(static_cast<unsigned char>(v[end])) && v[end] != '&')
        ++end;
    out.AppendRaw(end - i, v + i);
    return end;
}

// "&#..." at i; returns the next index, or -1 when no digit follows. Values
// below '!' and above U+10FFFF give nothing, so that a scheme split by a
// reference to a tab or a newline comes out joined.
int32_t DecodeNumeric(const char* v, int32_t n, int32_t i, ZString& out) {
    uint32_t value = 0;
    int32_t next = EMHtmlEntities::ReadNumber(v, n, i, &value);
    if (next >= 0 && value >= 33 && value <= 0x10FFFF) {
        char bytes[4];
        int32_t len = ZUtf::EncodeCodePoint(value, bytes);
        if (len == 0) len = ZUtf::EncodeCodePoint(0xFFFD, bytes);
        out.AppendRaw(len, bytes);
    }
    return next;
}

// "&name" at i; returns the next index, or -1 when the name is not decoded.
int32_t DecodeNamed(const char* v, int32_t n, int32_t i, ZString& out) {
    char name[12];
    int32_t p = i + 1, len = 0;
    while (p < n && len < 11 && IsLetter(static_cast<unsigned char>(v[p])))
        name[len++] = Lower(v[p++]);
    name[len] = '\0';
    bool semicolon = p < n && v[p] == ';';
    if (semicolon) ++p;
    struct Ref {
        const char* name;
        const char* text;
        bool needsSemicolon;
    };
    static const Ref kRefs[] = {
        {"colon", ":", false}, {"tab", "", false},   {"newline", "", false},
        {"nbsp", "", false},   {"amp", "&", true},   {"lt", "<", true},
        {"gt", ">", true},     {"quot", "\"", true}, {"apos", "'", true},
    };
    for (const Ref& ref : kRefs) {
        if (strcmp(ref.name, name) != 0) continue;
        if (ref.needsSemicolon && !semicolon) return -1;
        out.AppendCString(ref.text);
        return p;
    }
    // Any other name a browser knows ("&sol;" for '/', "&copy;" ...).
    return EMHtmlEntities::Decode(v, n, i, out);
}

} // namespace

namespace EMMime {

ZString DecodeUrlEntities(const char* v, int32_t n) {
    ZString out;
    if (v == nullptr || n <= 0) return out;
    out.Reserve(n);
    int32_t i = 0;
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(v[i]);
        if (c == '&') {
            int32_t next = -1;
            if (i + 1 < n && v[i + 1] == '#')
                next = DecodeNumeric(v, n, i, out);
            else if (i + 1 < n && IsLetter(static_cast<unsigned char>(v[i + 1])))
                next = DecodeNamed(v, n, i, out);
            i = next >= 0 ? next : CopyLiteral(v, n, i, out);
            continue;
        }
        if (!IsDropped(c)) out.AppendChar(static_cast<char>(c));
        ++i;
    }
    return out;
}

ZString DecodeUrlEntities(const char* value) {
    return value == nullptr ? ZString() : DecodeUrlEntities(value, ZString::StrLen(value));
}

bool IsRemoteUrl(const char* value, int32_t length) {
    ZString decoded = DecodeUrlEntities(value, length);
    return StartsRemote(decoded.CStr(), decoded.Length());
}

bool IsRemoteUrl(const char* value) {
    return value != nullptr && IsRemoteUrl(value, ZString::StrLen(value));
}

bool ContainsRemoteUrl(const char* value, int32_t length) {
    ZString url = DecodeUrlEntities(value, length);
    const char* u = url.CStr();
    for (int32_t i = 0; i < url.Length(); ++i) {
        if (RemotePrefixLength(u + i, url.Length() - i) > 0) return true;
    }
    return false;
}

bool ContainsRemoteUrl(const char* value) {
    return value != nullptr && ContainsRemoteUrl(value, ZString::StrLen(value));
}

} // namespace EMMime
