// The HTML sanitiser on arbitrary bytes. The oracle re-reads the output with
// a strict tokenizer of the only shapes the sanitiser may write: allowed
// tags, allowed attributes with fully escaped double-quoted values, vetted
// link and image URLs, filtered styles, and text without markup. Any other
// shape could be read by a browser as something we never vetted.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "EMMimeHtml.h"
#include "EMMimeWriter.h"
#include "ZFuzzHtmlOracle.h"

namespace {

using zfuzz::DecodeValue;
using zfuzz::Fail;
using zfuzz::Lower;

// Tags that are written with a separate closing tag. Those in kEmpty must end in "/>" instead and
// may not be closed.
const char* const kContainers[] = {"p",  "div",   "span",       "b",     "strong", "i",  "em",
                                   "u",  "s",     "blockquote", "pre",   "code",   "ul", "ol",
                                   "li", "table", "thead",      "tbody", "tr",     "th", "td",
                                   "a",  "h1",    "h2",         "h3",    "h4",     "h5", "h6"};
const char* const kEmpty[] = {"br", "hr", "img"};
// Allowed on every tag. Of these, only style has its value looked into.
const char* const kCommon[] = {"style", "title",  "align",  "valign",      "bgcolor",    "color",
                               "width", "height", "border", "cellpadding", "cellspacing"};

// The match is exact, so a tag or attribute name in upper case is not found.
template <size_t N>
bool In(const std::string& s, const char* const (&list)[N]) {
    for (const char* e : list) {
        if (s == e) return true;
    }
    return false;
}

// Only s is lowered, so the prefix has to be given in lower case.
bool StartsNoCase(const std::string& s, const char* prefix) {
    size_t n = strlen(prefix);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
        if (c != prefix[i]) return false;
    }
    return true;
}

// With block set, only cid: and the listed data: types pass. Other data: types, such as
// image/svg+xml, fail in both modes.
bool IsImageSource(const std::string& v, bool block) {
    static const char* const kPrefixes[] = {"cid:",
                                            "data:image/png;base64,",
                                            "data:image/jpeg;base64,",
                                            "data:image/jpg;base64,",
                                            "data:image/gif;base64,",
                                            "data:image/webp;base64,",
                                            "data:image/bmp;base64,"};
    for (const char* p : kPrefixes) {
        if (StartsNoCase(v, p)) return true;
    }
    return !block && (StartsNoCase(v, "http://") || StartsNoCase(v, "https://"));
}

// No function that loads a resource, and strings only where they cannot be
// an image (font-family).
void CheckStyle(const std::string& css) {
    // The caller passes the style lowered, so a plain search is enough. Backslashes and comment
    // marks are refused because they can hide a keyword: CSS reads "u\72l(" as "url(".
    for (const char* bad : {"url(", "url ", "image-set(", "image(", "cross-fade(", "src(", "attr(",
                            "expression", "javascript", "vbscript", "behavior", "-moz-binding",
                            "@import", "\\", "/*", "*/", "<", ">"}) {
        if (css.find(bad) != std::string::npos) Fail();
    }
    size_t start = 0;
    // Splits at every semicolon, quoted or not. In font-family:"a;b" the second piece is b", which
    // has a quote but not the prefix, so it fails. For "color:red" end is 9, start becomes 10 and
    // the loop stops.
    while (start <= css.size()) {
        size_t end = css.find(';', start);
        if (end == std::string::npos) end = css.size();
        std::string declaration = css.substr(start, end - start);
        bool quoted = declaration.find_first_of("\"'") != std::string::npos;
        if (quoted && declaration.rfind("font-family:", 0) != 0) Fail();
        start = end + 1;
    }
}

void CheckAttribute(const std::string& tag, const std::string& name, const std::string& value,
                    bool block) {
    std::string lower = Lower(value);
    // Read as unsigned so that UTF-8 bytes from 0x80 up do not count as control characters.
    // Browsers drop tabs and newlines inside a URL, which could turn a harmless looking value into
    // another scheme.
    for (unsigned char c : value) {
        if (c <= ' ' && (name == "href" || name == "src")) Fail();
    }
    // Must come before the tag rules: width on an img, for example, would otherwise reach the
    // final Fail.
    if (In(name, kCommon)) {
        if (name == "style") CheckStyle(lower);
        return;
    }
    if (tag == "a" && name == "href") {
        if (!StartsNoCase(value, "https://") && !StartsNoCase(value, "http://") &&
            !StartsNoCase(value, "mailto:"))
            Fail();
    } else if (tag == "a" && (name == "rel" || name == "target")) {
        if (value != "noopener noreferrer" && value != "_blank") Fail();
    } else if (tag == "img" && name == "src") {
        if (!IsImageSource(value, block)) Fail();
    } else if (tag == "img" && name == "data-blocked-src") {
        if (!block || value != "1") Fail();
    } else if (tag == "img" && name == "alt") {
    } else if ((tag == "td" || tag == "th") && (name == "colspan" || name == "rowspan")) {
        // One to three digits, so a span is at most 999.
        if (value.empty() || value.size() > 3 ||
            value.find_first_not_of("0123456789") != std::string::npos)
            Fail();
    } else {
        // Whatever no branch above names is refused. The alt text of an img gets by through its
        // empty branch, with any value.
        Fail();
    }
}

// Reads one tag of the output at i ('<'); returns the index after it.
size_t CheckTag(const std::string& out, size_t i, bool block) {
    bool closing = out.compare(i, 2, "</") == 0;
    size_t p = i + (closing ? 2 : 1);
    size_t nameEnd = p;
    while (nameEnd < out.size() && ((out[nameEnd] >= 'a' && out[nameEnd] <= 'z') ||
                                    (out[nameEnd] >= '0' && out[nameEnd] <= '9')))
        ++nameEnd;
    std::string tag = out.substr(p, nameEnd - p);
    p = nameEnd;
    if (closing) {
        // A closing tag is exactly its name and ">", with no space or attribute.
        if (!In(tag, kContainers) || p >= out.size() || out[p] != '>') Fail();
        return p + 1;
    }
    bool empty = In(tag, kEmpty);
    if (!empty && !In(tag, kContainers)) Fail();
    // Each attribute is one space, a name, =" and a value up to the next quote. A second space
    // would become part of the name and fail, and so does "<br />", whose space must start an
    // attribute.
    while (p < out.size() && out[p] == ' ') {
        size_t eq = out.find("=\"", p + 1);
        // Fail must not return: with eq at npos, the slices below would be cut at meaningless
        // places.
        if (eq == std::string::npos) Fail();
        std::string name = out.substr(p + 1, eq - p - 1);
        if (name.empty() ||
            name.find_first_not_of("abcdefghijklmnopqrstuvwxyz-") != std::string::npos)
            Fail();
        // The first quote ends the value. If a raw quote slipped into it, the rest would stand
        // where only a space or the tag's end may follow.
        size_t close = out.find('"', eq + 2);
        if (close == std::string::npos) Fail();
        CheckAttribute(tag, name, DecodeValue(out.substr(eq + 2, close - eq - 2)), block);
        p = close + 1;
    }
    const char* end = empty ? "/>" : ">";
    if (out.compare(p, strlen(end), end) != 0) Fail();
    return p + strlen(end);
}

void CheckOutput(const std::string& out, bool block) {
    for (size_t i = 0; i < out.size();) {
        // CheckTag returns the index after its own ">", so one met here stands in text and was
        // left unescaped.
        if (out[i] == '>') Fail();
        i = out[i] == '<' ? CheckTag(out, i, block) : i + 1;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1 << 20) return 0;
    // Bit 0 of the first byte turns image blocking on and bit 1 adds the frame comparison; the
    // HTML begins at the second byte.
    bool block = (data[0] & 1) != 0;
    std::string html(reinterpret_cast<const char*>(data + 1), size - 1);
    int32_t blocked = -1;
    ZString out = EMMime::SanitizeHtml(html.c_str(), block, &blocked);
    // The count starts at -1, so a call that leaves it unset is caught. With blocking off it has
    // to be 0.
    if (blocked < 0 || (!block && blocked != 0)) Fail();
    CheckOutput(std::string(out.CStr(), size_t(out.Length())), block);

    // Inside the frame of converted plain text (a shortcut may take it):
    // the same bytes as the full rewrite, which an empty comment in front
    // forces.
    if (data[0] & 2) {
        // Cuts the last 7 bytes, "x</div>", to keep only the opening of the frame, then puts the
        // input where the x was. This relies on TextToHtml ending its result that way.
        std::string frame = std::string(EMMime::TextToHtml("x").CStr());
        std::string framed = frame.substr(0, frame.size() - 7) + html + "</div>";
        int32_t fast = -1, full = -1;
        ZString a = EMMime::SanitizeHtml(framed.c_str(), block, &fast);
        ZString b = EMMime::SanitizeHtml(("<!---->" + framed).c_str(), block, &full);
        if (!(a == b) || fast != full) Fail();
    }

    // References are decoded in text and before filtering; none gives more
    // than 6/5 of its own length ("&nGt;").
    ZString text = EMMime::HtmlToText(html.c_str());
    // Multiplied out to avoid fractions: "&nGt;" is 5 bytes and gives 6, so 30 against 30 just
    // passes. The sanitiser's input ends at the first NUL while html.size() counts past it, which
    // only loosens the bound.
    if (int64_t(text.Length()) * 5 > int64_t(html.size()) * 6) Fail();
    ZString css = EMMime::FilterStyleAttribute(html.c_str());
    // Integer arithmetic from left to right gives 12288 / 5 = 2457, the longest result allowed.
    if (css.Length() > 2048 * 6 / 5) Fail();
    return 0;
}
