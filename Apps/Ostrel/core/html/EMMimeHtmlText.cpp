#include <cstring>

#include "EMHtmlEntities.h"
#include "EMMimeHtml.h"
#include "EMMimeHtmlScan.h"

using namespace EMHtmlScan;

namespace {

constexpr char kNoBreakSpace[] = "\xC2\xA0";
constexpr char kZeroWidthNonJoiner[] = "\xE2\x80\x8C";
constexpr char kZeroWidthJoiner[] = "\xE2\x80\x8D";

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

bool Is(const EMHtmlRef& ref, const char* utf8) {
    return ref.length == ZString::StrLen(utf8) && memcmp(ref.Text(), utf8, size_t(ref.length)) == 0;
}

// Character reference at i ('&'); returns the index to go on from. A
// no-break space is a space that collapses with its neighbours, as the
// text's own white space does; the zero-width joiners (newsletters pad
// their preview text with them) are dropped. An unknown reference stays as
// written.
int32_t ReadReference(TextScan& s, int32_t i) {
    EMHtmlRef ref;
    if (!EMHtmlEntities::Read(s.in, s.n, i, EMHtmlRefPlace::kText, &ref)) {
        s.out.AppendChar('&');
        s.lastSpace = false;
        return i + 1;
    }
    if (Is(ref, kNoBreakSpace)) {
        WriteSpace(s);
    } else if (!Is(ref, kZeroWidthNonJoiner) && !Is(ref, kZeroWidthJoiner) && ref.length > 0) {
        s.out.AppendRaw(ref.length, ref.Text());
        s.lastSpace = false;
    }
    return ref.end;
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
