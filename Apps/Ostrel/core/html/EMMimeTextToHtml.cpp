#include <cstring>

#include "EMMimeHtml.h"
#include "EMTextHtmlShape.h"

namespace {

using EMTextHtmlShape::kClosing;
using EMTextHtmlShape::kOpening;

const char* Entity(char c) {
    switch (c) {
    case '&':
        return "&amp;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    case '"':
        return "&quot;";
    case '\n':
        return EMTextHtmlShape::kBreak;
    default:
        return ""; // CR
    }
}

} // namespace

namespace EMMime {

ZString TextToHtml(const char* text) {
    if (!text || !text[0]) return ZString::FromCString("<p></p>");
    size_t length = strlen(text);
    ZString html = ZString::FromCString(kOpening);
    // Room for the text and a few entities: one allocation for most bodies.
    if (length < 0x10000000) html.Reserve(int32_t(length + length / 16 + sizeof kOpening + 64));
    const char* run = text;
    for (const char* p = text;;) {
        p += strcspn(p, "&<>\"\n\r"); // the bytes that change, found in bulk
        html.AppendRaw(int32_t(p - run), run);
        if (!*p) break;
        html.AppendCString(Entity(*p));
        run = ++p;
    }
    html.AppendCString(kClosing);
    return html;
}

} // namespace EMMime
