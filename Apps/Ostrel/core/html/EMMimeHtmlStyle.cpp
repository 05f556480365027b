#include "EMHtmlEntities.h"
#include "EMMimeHtml.h"
#include "EMMimeHtmlScan.h"

using namespace EMHtmlScan;

namespace {

constexpr int32_t kStyleInputLimit = 2048;
constexpr int32_t kMaxValueLength = 256;

const char* const kAllowedProperties[] = {
    "color",           "background-color", "background",   "font-size",       "font-weight",
    "font-style",      "font-family",      "text-align",   "text-decoration", "line-height",
    "letter-spacing",  "margin",           "margin-top",   "margin-right",    "margin-bottom",
    "margin-left",     "padding",          "padding-top",  "padding-right",   "padding-bottom",
    "padding-left",    "border",           "border-top",   "border-right",    "border-bottom",
    "border-left",     "border-color",     "border-width", "border-style",    "border-radius",
    "border-collapse", "border-spacing",   "width",        "min-width",       "max-width",
    "height",          "min-height",       "max-height",   "display",         "vertical-align",
    "white-space",     "word-break",       "word-wrap",    "overflow-wrap",   "table-layout",
    "box-sizing",      "opacity",          "list-style",   "list-style-type", "text-indent",
    "text-transform",  "box-shadow",
};

// Anything that can load a resource or run code from a declaration. Beyond
// url(), the image functions take a plain string as a URL, so they are
// refused by name and strings are refused outside font-family (the only
// allowed property where a string cannot be an image); typed attr() can
// turn an attribute into a URL in newer engines.
const char* const kForbidden[] = {
    "url(",         "url ",       "expression", "javascript",  "vbscript", "behavior",
    "-moz-binding", "@import",    "/*",         "*/",          "<",        ">",
    "\\",           "image-set(", "image(",     "cross-fade(", "src(",     "attr(",
};

bool EqualsSpan(const char* literal, const char* text, int32_t length) {
    int32_t i = 0;
    for (; i < length; ++i) {
        if (literal[i] != text[i]) return false; // literal's NUL stops a longer text
    }
    return literal[i] == '\0';
}

bool IsAllowedProperty(const char* name, int32_t length) {
    for (const char* allowed : kAllowedProperties) {
        if (EqualsSpan(allowed, name, length)) return true;
    }
    return false;
}

// Control bytes other than line breaks are dropped when the style is written
// out, which could join the pieces of a refused token ("u\x01rl("), so they
// refuse the value here.
bool HasControlByte(const char* text) {
    for (; *text != '\0'; ++text) {
        unsigned char c = static_cast<unsigned char>(*text);
        if (c < 0x20 && c != '\t') return true;
    }
    return false;
}

bool IsSafeValue(const char* property, int32_t propertyLength, const char* lowered) {
    if (HasControlByte(lowered)) return false;
    ZString value = ZString::FromCString(lowered);
    for (const char* bad : kForbidden) {
        if (value.Find(bad) >= 0) return false;
    }
    bool isFontFamily = EqualsSpan("font-family", property, propertyLength);
    if (!isFontFamily && (value.FindChar('"') >= 0 || value.FindChar('\'') >= 0)) return false;
    // Hidden text is a phishing tool; other display values stay.
    if (EqualsSpan("display", property, propertyLength) && value.Find("none") >= 0) return false;
    return true;
}

// One "prop:value" declaration in [begin, end); appends it when allowed.
void FilterDeclaration(const char* begin, const char* end, ZString& out) {
    const char* colon = begin;
    while (colon < end && *colon != ':')
        ++colon;
    if (colon == end || colon == begin) return;
    const char* nameBegin = begin;
    const char* nameEnd = colon;
    const char* valueBegin = colon + 1;
    const char* valueEnd = end;
    TrimSpan(&nameBegin, &nameEnd);
    TrimSpan(&valueBegin, &valueEnd);
    int32_t nameLength = static_cast<int32_t>(nameEnd - nameBegin);
    int32_t valueLength = static_cast<int32_t>(valueEnd - valueBegin);
    if (nameLength == 0 || valueLength == 0 || valueLength > kMaxValueLength) return;
    char name[32];
    if (nameLength >= static_cast<int32_t>(sizeof name)) return;
    for (int32_t i = 0; i < nameLength; ++i)
        name[i] = Lower(nameBegin[i]);
    if (!IsAllowedProperty(name, nameLength)) return;
    // Line breaks are kept in the output; the checks run on the value
    // without them, so no refused token can hide behind one ("u\nrl(").
    char lowered[kMaxValueLength + 1];
    int32_t checked = 0;
    for (int32_t i = 0; i < valueLength; ++i) {
        if (valueBegin[i] != '\r' && valueBegin[i] != '\n')
            lowered[checked++] = Lower(valueBegin[i]);
    }
    lowered[checked] = '\0';
    if (!IsSafeValue(name, nameLength, lowered)) return;
    if (!out.IsEmpty()) out.AppendChar(';');
    out.AppendRaw(nameLength, name);
    out.AppendChar(':');
    out.AppendRaw(valueLength, valueBegin);
}

} // namespace

namespace EMMime {

ZString FilterStyleAttribute(const char* value, int32_t length) {
    ZString out;
    if (value == nullptr || length <= 0) return out;
    if (length > kStyleInputLimit) length = kStyleInputLimit;
    // The browser splits and reads the decoded text ("&quot;Calibri&quot;"),
    // so that is what is split, checked and written.
    ZString decoded = EMHtmlEntities::DecodeAttribute(value, length);
    const char* end = decoded.CStr() + decoded.Length();
    const char* start = decoded.CStr();
    for (const char* p = start; p <= end; ++p) {
        if (p == end || *p == ';') {
            FilterDeclaration(start, p, out);
            start = p + 1;
        }
    }
    return out;
}

ZString FilterStyleAttribute(const char* value) {
    return value == nullptr ? ZString()
                            : FilterStyleAttribute(value, LengthUpTo(value, kStyleInputLimit));
}

} // namespace EMMime
