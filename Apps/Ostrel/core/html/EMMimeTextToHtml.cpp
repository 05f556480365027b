#include <cstring>

#include "EMMimeWriter.h"

namespace {

constexpr char kOpening[] =
    "<div style=\"font-family:-apple-system,BlinkMacSystemFont,'Segoe UI','PingFang "
    "SC',sans-serif;font-size:14px;line-height:1.65;color:#1e293b;\">";
constexpr char kClosing[] = "</div>";

} // namespace

namespace EMMime {

ZString TextToHtml(const char* text) {
    if (!text || !text[0]) return ZString::FromCString("<p></p>");
    ZString html = ZString::FromCString(kOpening);
    const char* run = text;
    for (const char* p = text;; p++) {
        const char* entity = nullptr;
        switch (*p) {
        case '&':
            entity = "&amp;";
            break;
        case '<':
            entity = "&lt;";
            break;
        case '>':
            entity = "&gt;";
            break;
        case '"':
            entity = "&quot;";
            break;
        case '\n':
            entity = "<br/>";
            break;
        case '\r':
            entity = "";
            break;
        case '\0':
            break;
        default:
            continue;
        }
        html.AppendRaw(int32_t(p - run), run);
        if (!*p) break;
        html.AppendCString(entity);
        run = p + 1;
    }
    html.AppendCString(kClosing);
    return html;
}

} // namespace EMMime
