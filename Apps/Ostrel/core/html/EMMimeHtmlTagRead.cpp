/*
 * Splits the inside of a tag into attributes and sorts tag names into removed, container, empty
 * and unknown. Names are lowercased copies of bounded length, compared through Name::Is. Values
 * stay undecoded and point into the caller's buffer, which must therefore outlive the kept array.
 * While attributes are read, remote references that will not be written are added to
 * context.blocked.
 */
#include "EMMimeHtml.h"
#include "EMMimeHtmlScan.h"
#include "EMMimeHtmlTag.h"

using namespace EMHtmlScan;

namespace EMHtmlTag {

namespace {

const char* const kRemoved[] = {"script", "style",    "iframe",   "object",   "applet", "svg",
                                "math",   "noscript", "template", "textarea", "title",  "xmp"};
const char* const kContainers[] = {"p",  "div",   "span",       "b",     "strong", "i",  "em",
                                   "u",  "s",     "blockquote", "pre",   "code",   "ul", "ol",
                                   "li", "table", "thead",      "tbody", "tr",     "th", "td",
                                   "a",  "h1",    "h2",         "h3",    "h4",     "h5", "h6"};
const char* const kEmpty[] = {"br", "hr", "img"};

template <int32_t N>
bool InList(const Name& name, const char* const (&list)[N]) {
    for (const char* entry : list) {
        if (name.Is(entry)) return true;
    }
    return false;
}

bool IsValidAttributeName(const char* p, int32_t length) {
    if (length == 0) return false;
    for (int32_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(p[i]);
        if (!IsLetter(c) && !IsDigit(c) && c != '-' && c != ':' && c != '_') return false;
    }
    return true;
}

bool EndsName(unsigned char c) {
    return IsHtmlSpace(c) || c == '"' || c == '\'' || c == '/' || c == '=';
}

const char* SkipSpace(const char* p, const char* end) {
    while (p < end && IsHtmlSpace(static_cast<unsigned char>(*p)))
        ++p;
    return p;
}

// Remote references that are counted here because they are never written.
void CountUnwritten(const Name& tag, const Attribute& a, bool kept, Context& context) {
    // A kept src on an img is left out here because WriteImageSource counts it; doing both would
    // count one image twice.
    bool remote = false;
    if (a.name.Is("background") || a.name.Is("poster"))
        remote = EMMime::IsRemoteUrl(a.value, a.valueLength);
    else if (a.name.Is("srcset"))
        remote = EMMime::ContainsRemoteUrl(a.value, a.valueLength);
    else if (a.name.Is("src") && (!tag.Is("img") || !kept))
        remote = EMMime::IsRemoteUrl(a.value, a.valueLength);
    if (remote) ++context.blocked;
}

} // namespace

// A name that MakeName had to cut matches nothing, so a long name cannot pass for a listed one
// that it begins with.
bool Name::Is(const char* literal) const {
    if (tooLong) return false;
    int32_t i = 0;
    for (; text[i] != '\0'; ++i) {
        if (text[i] != literal[i]) return false;
    }
    return literal[i] == '\0';
}

Name MakeName(const char* raw, int32_t length) {
    Name name;
    // A name of exactly kNameCapacity bytes still fits, so text needs one more byte for the NUL.
    name.tooLong = length > kNameCapacity;
    int32_t n = name.tooLong ? kNameCapacity : length;
    for (int32_t i = 0; i < n; ++i)
        name.text[i] = Lower(raw[i]);
    name.text[n] = '\0';
    return name;
}

Kind Classify(const Name& tagName) {
    if (InList(tagName, kRemoved)) return Kind::kRemoved;
    if (InList(tagName, kContainers)) return Kind::kContainer;
    if (InList(tagName, kEmpty)) return Kind::kEmpty;
    return Kind::kUnknown;
}

// The caller must give kept room for kMaxKeptAttributes entries; the return value says how many
// were filled. Repeated names are kept as separate entries.
int32_t ReadAttributes(const char* p, const char* end, const Name& tagName, bool opening,
                       Context& context, Attribute* kept) {
    int32_t count = 0;
    while (p < end) {
        while (p < end && (IsHtmlSpace(static_cast<unsigned char>(*p)) || *p == '/'))
            ++p;
        if (p >= end) break;
        const char* nameBegin = p;
        while (p < end && !EndsName(static_cast<unsigned char>(*p)))
            ++p;
        Attribute a;
        a.name = MakeName(nameBegin, static_cast<int32_t>(p - nameBegin));
        // An attribute without '=' keeps this empty value.
        a.value = p;
        a.valueLength = 0;
        const char* afterName = p;
        p = SkipSpace(p, end);
        if (p < end && *p == '=') {
            p = SkipSpace(p + 1, end);
            if (p < end && (*p == '"' || *p == '\'')) {
                char quote = *p++;
                a.value = p;
                while (p < end && *p != quote)
                    ++p;
                a.valueLength = static_cast<int32_t>(p - a.value);
                if (p < end) ++p;
            } else {
                a.value = p;
                // An unquoted value ends only at white space, so the slashes in src=//host/a stay
                // part of it.
                while (p < end && !IsHtmlSpace(static_cast<unsigned char>(*p)))
                    ++p;
                a.valueLength = static_cast<int32_t>(p - a.value);
            }
        } else {
            // EndsName stops at once on a quote, so without this step p would stay in place and
            // the loop would not end.
            if (afterName == nameBegin) p = afterName + 1; // a stray quote: step over it
        }
        // Attributes with an invalid name or beyond the limit are not kept, yet CountUnwritten
        // still sees them.
        bool keep = count < kMaxKeptAttributes &&
                    IsValidAttributeName(nameBegin, static_cast<int32_t>(afterName - nameBegin));
        if (opening && context.blockRemote) CountUnwritten(tagName, a, keep, context);
        if (keep) kept[count++] = a;
    }
    return count;
}

} // namespace EMHtmlTag
