#include "EMMimeHtml.h"
#include "EMMimeHtmlScan.h"

using namespace EMHtmlScan;

namespace {

struct TextScan {
    const char* in;
    int32_t n;
    bool skipping; // inside style, script or head
    bool lastSpace;
    ZString out;
};

bool At(const TextScan& s, int32_t i, const char* literal) {
    return StartsWithNoCase(s.in + i, s.n - i, literal);
}

void WriteSpace(TextScan& s) {
    if (!s.lastSpace) s.out.AppendChar(' ');
    s.lastSpace = true;
}

// Tag at i: updates the skip state or writes a line break, then returns the
// index just past the tag's '>' (quotes are not considered).
int32_t ReadTag(TextScan& s, int32_t i) {
    if (At(s, i, "<style") || At(s, i, "<script") || At(s, i, "<head"))
        s.skipping = true;
    else if (At(s, i, "</style") || At(s, i, "</script") || At(s, i, "</head"))
        s.skipping = false;
    else if (!s.skipping && (At(s, i, "<br") || At(s, i, "</p") || At(s, i, "</div") ||
                             At(s, i, "</li") || At(s, i, "</tr"))) {
        s.out.AppendChar('\n');
        s.lastSpace = true;
    }
    while (i < s.n && s.in[i] != '>')
        ++i;
    return i < s.n ? i + 1 : s.n;
}

// Character reference at i ('&'); returns the index to go on from.
int32_t ReadReference(TextScan& s, int32_t i) {
    struct Ref {
        const char* name;
        const char* text;
    };
    static const Ref kRefs[] = {{"&lt;", "<"},    {"&gt;", ">"},  {"&amp;", "&"},
                                {"&quot;", "\""}, {"&zwnj;", ""}, {"&zwj;", ""}};
    if (At(s, i, "&nbsp;")) {
        WriteSpace(s);
        return i + 6;
    }
    for (const Ref& ref : kRefs) {
        if (!At(s, i, ref.name)) continue;
        if (ref.text[0] != '\0') {
            s.out.AppendCString(ref.text);
            s.lastSpace = false;
        }
        return i + ZString::StrLen(ref.name);
    }
    if (i + 1 < s.n && s.in[i + 1] == '#') {
        // Numeric references are not decoded: drop them whole.
        for (int32_t j = i + 2; j < s.n && j <= i + 10; ++j) {
            if (s.in[j] == ';') return j + 1;
        }
    }
    s.out.AppendChar('&');
    s.lastSpace = false;
    return i + 1;
}

} // namespace

namespace EMMime {

ZString HtmlToText(const char* html) {
    if (html == nullptr || html[0] == '\0') return ZString();
    TextScan s{html, 0, false, false, ZString()};
    s.n = CutAtCharBoundary(html, LengthUpTo(html, kHtmlToTextInputLimit), kHtmlToTextInputLimit);
    s.out.Reserve(s.n);
    int32_t i = 0;
    while (i < s.n) {
        char c = s.in[i];
        if (c == '<') {
            int32_t close =
                At(s, i, "<!--") ? ZString::SearchData(s.in + i + 4, s.n - i - 4, "-->", 3) : -1;
            i = close >= 0 ? i + 4 + close + 3 : ReadTag(s, i);
        } else if (s.skipping) {
            ++i;
        } else if (c == '&') {
            i = ReadReference(s, i);
        } else if (c == ' ' || c == '\t') {
            WriteSpace(s);
            ++i;
        } else {
            s.out.AppendChar(c);
            s.lastSpace = c == '\r' || c == '\n';
            ++i;
        }
    }
    s.out.Trim();
    return s.out;
}

} // namespace EMMime
