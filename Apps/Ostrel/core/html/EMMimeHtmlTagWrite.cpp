/*
 * Writes the kept attributes of a tag back out, letting through only known names with checked
 * values. WriteAttributes hands each one to WriteOne, which picks a writer by attribute and tag
 * name; whatever matches no branch is dropped. Each writer decodes the value, checks the decoded
 * form and passes that to WriteAttribute, the one place where output is quoted and escaped. Remote
 * images are either written in canonical form or counted in context.blocked, depending on
 * context.blockRemote.
 */
#include "EMHtmlEntities.h"
#include "EMMimeHtml.h"
#include "EMMimeHtmlScan.h"
#include "EMMimeHtmlTag.h"

using namespace EMHtmlScan;

namespace EMHtmlTag {

namespace {

constexpr int32_t kMaxPresentationLength = 48;

const char* const kAlignKeywords[] = {"left", "center", "right",  "justify",
                                      "top",  "middle", "bottom", "baseline"};
const char* const kPresentation[] = {"bgcolor", "color",       "width",      "height",
                                     "border",  "cellpadding", "cellspacing"};
const char* const kImageDataPrefixes[] = {"data:image/png;base64,",  "data:image/jpeg;base64,",
                                          "data:image/jpg;base64,",  "data:image/gif;base64,",
                                          "data:image/webp;base64,", "data:image/bmp;base64,"};

// Line breaks (CR LF, CR or LF, one each, as the browser reads them) are
// written as references: Word wraps long attribute values between words,
// and dropping the break would join them.
void WriteAttribute(const char* name, const char* value, int32_t length, ZString& out) {
    // The name goes out unescaped, so callers pass only literals or names already matched against
    // a list.
    out.AppendChar(' ');
    out.AppendCString(name);
    out.AppendCString("=\"");
    int32_t start = 0;
    for (int32_t i = 0; i < length; ++i) {
        if (value[i] != '\r' && value[i] != '\n') continue;
        // Each piece between breaks is escaped on its own, so the '&' of the reference added after
        // it is not escaped again. "a\r\nb" comes out as "a&#10;b".
        out.Append(EMMime::EscapeHtml(value + start, i - start));
        out.AppendCString("&#10;");
        if (value[i] == '\r' && i + 1 < length && value[i + 1] == '\n') ++i;
        start = i + 1;
    }
    out.Append(EMMime::EscapeHtml(value + start, length - start));
    out.AppendChar('"');
}

bool IsPresentationByte(unsigned char c) {
    return IsLetter(c) || IsDigit(c) || c == ' ' || c == '#' || c == '%' || c == '(' || c == ')' ||
           c == ',' || c == '-' || c == '.';
}

void WriteAlign(const ZString& value, const Attribute& a, ZString& out) {
    const char* b = value.CStr();
    const char* e = b + value.Length();
    TrimSpan(&b, &e);
    Name keyword = MakeName(b, static_cast<int32_t>(e - b));
    // What is written is the list's own keyword, not the input: " CENTER " becomes "center", and
    // an unlisted word writes nothing.
    for (const char* allowed : kAlignKeywords) {
        if (keyword.Is(allowed))
            return WriteAttribute(a.name.text, allowed, ZString::StrLen(allowed), out);
    }
}

void WritePresentation(const ZString& value, const Attribute& a, ZString& out) {
    const char* b = value.CStr();
    const char* e = b + value.Length();
    TrimSpan(&b, &e);
    int32_t length = static_cast<int32_t>(e - b);
    // An empty or overlong value drops the whole attribute rather than being cut, as does a single
    // byte outside the set below.
    if (length < 1 || length > kMaxPresentationLength) return;
    for (const char* p = b; p < e; ++p) {
        if (!IsPresentationByte(static_cast<unsigned char>(*p))) return;
    }
    WriteAttribute(a.name.text, b, length, out);
}

void WriteHref(const Attribute& a, ZString& out) {
    ZString url = EMMime::DecodeUrlEntities(a.value, a.valueLength);
    const char* u = url.CStr();
    int32_t n = url.Length();
    // Relative links, "//host" and other schemes get no href, and no rel or target either.
    if (!StartsWithNoCase(u, n, "https://") && !StartsWithNoCase(u, n, "http://") &&
        !StartsWithNoCase(u, n, "mailto:"))
        return;
    // The vetted decoded form is what gets written, so the browser's own
    // decoding cannot read a different scheme than the one checked.
    WriteAttribute("href", u, n, out);
    // The lengths passed here and below are those of the literals and must change with them. The
    // rel value keeps the opened page from reaching its opener or receiving a referrer.
    WriteAttribute("rel", "noopener noreferrer", 19, out);
    WriteAttribute("target", "_blank", 6, out);
}

bool IsEmbeddedImage(const char* u, int32_t n) {
    if (StartsWithNoCase(u, n, "cid:")) return true;
    // The list names each image type in full, so "data:image/svg+xml" and "data:text/html" do not
    // match.
    for (const char* prefix : kImageDataPrefixes) {
        if (StartsWithNoCase(u, n, prefix)) return true;
    }
    return false;
}

void WriteImageSource(const Attribute& a, Context& context, bool* markedBlocked, ZString& out) {
    ZString url = EMMime::DecodeUrlEntities(a.value, a.valueLength);
    const char* u = url.CStr();
    int32_t n = url.Length();
    if (StartsRemote(u, n)) {
        if (!context.blockRemote) {
            // Written as the browser would fetch it ("\\host" and "http:host"
            // included), so what is shown is what was vetted.
            ZString remote = CanonicalRemote(u, n);
            return WriteAttribute("src", remote.CStr(), remote.Length(), out);
        }
        // With several src attributes on one img, each remote one is counted but the marker is
        // written once, as a repeated attribute would be ignored by the browser.
        ++context.blocked;
        if (!*markedBlocked) WriteAttribute("data-blocked-src", "1", 1, out);
        *markedBlocked = true;
        return;
    }
    // Any other source, such as the relative "logo.png", is left out and not counted as blocked.
    if (IsEmbeddedImage(u, n)) WriteAttribute("src", u, n, out);
}

void WriteSpanDigits(const ZString& value, const Attribute& a, ZString& out) {
    char digits[3];
    int32_t count = 0;
    // Collects the first three digits and skips everything else: "2 " gives "2" and "1000" gives
    // "100". Without a digit nothing is written.
    for (int32_t i = 0; i < value.Length() && count < 3; ++i) {
        if (IsDigit(static_cast<unsigned char>(value.CStr()[i]))) digits[count++] = value.CStr()[i];
    }
    if (count > 0) WriteAttribute(a.name.text, digits, count, out);
}

bool IsPresentationName(const Name& name) {
    for (const char* entry : kPresentation) {
        if (name.Is(entry)) return true;
    }
    return false;
}

// Text values: their character references are decoded once here, and the
// text is escaped once when written.
ZString Decoded(const Attribute& a) {
    return EMHtmlEntities::DecodeAttribute(a.value, a.valueLength);
}

void WriteText(const char* name, const Attribute& a, ZString& out) {
    ZString text = Decoded(a);
    WriteAttribute(name, text.CStr(), text.Length(), out);
}

void WriteOne(const Attribute& a, const Name& tag, Context& context, bool* markedBlocked,
              ZString& out) {
    const Name& name = a.name;
    if (name.tooLong || (name.text[0] == 'o' && name.text[1] == 'n')) return; // event handlers
    if (name.Is("style")) {
        // The style, href and src writers take the undecoded value because they decode it
        // themselves. Passing them decoded text would decode twice and turn "&amp;lt;" into "<".
        ZString css = EMMime::FilterStyleAttribute(a.value, a.valueLength);
        if (!css.IsEmpty()) WriteAttribute("style", css.CStr(), css.Length(), out);
    } else if (name.Is("title")) {
        WriteText("title", a, out);
    } else if (name.Is("align") || name.Is("valign")) {
        WriteAlign(Decoded(a), a, out);
    } else if (IsPresentationName(name)) {
        WritePresentation(Decoded(a), a, out);
    } else if (name.Is("href") && tag.Is("a")) {
        WriteHref(a, out);
    } else if (name.Is("alt") && tag.Is("img")) {
        WriteText("alt", a, out);
    } else if (name.Is("src") && tag.Is("img")) {
        WriteImageSource(a, context, markedBlocked, out);
    } else if ((name.Is("colspan") || name.Is("rowspan")) && (tag.Is("td") || tag.Is("th"))) {
        WriteSpanDigits(Decoded(a), a, out);
    }
}

} // namespace

void WriteAttributes(const Attribute* kept, int32_t count, const Name& tagName, Context& context,
                     ZString& out) {
    // Lives for one tag, so each img with a blocked source gets its own marker.
    bool markedBlocked = false;
    for (int32_t i = 0; i < count; ++i)
        WriteOne(kept[i], tagName, context, &markedBlocked, out);
}

} // namespace EMHtmlTag
