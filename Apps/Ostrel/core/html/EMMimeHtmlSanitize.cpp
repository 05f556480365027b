#include "EMMimeHtml.h"
#include "EMMimeHtmlScan.h"
#include "EMMimeHtmlTag.h"
#include "EMTextHtmlShape.h"

#include <cstring>

using namespace EMHtmlScan;
using EMHtmlTag::Kind;

namespace {

struct Scan {
    const char* in;
    int32_t n;
    EMHtmlTag::Context context;
    ZString out;
};

bool IsNameByte(unsigned char c) {
    return IsLetter(c) || IsDigit(c) || c == '-';
}

// Index of the first '>' at or after from that is not inside quotes; -1 if none.
int32_t FindTagEnd(const Scan& s, int32_t from) {
    char quote = 0;
    for (int32_t i = from; i < s.n; ++i) {
        char c = s.in[i];
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i;
        }
    }
    return -1;
}

int32_t Find(const Scan& s, int32_t from, const char* needle, int32_t needleLength) {
    if (from >= s.n) return -1;
    int32_t at = ZString::SearchData(s.in + from, s.n - from, needle, needleLength);
    return at < 0 ? -1 : from + at;
}

// Removed tags leave a space so that words on both sides stay apart.
void WriteGap(Scan& s) {
    int32_t len = s.out.Length();
    char last = len > 0 ? s.out.CStr()[len - 1] : 0;
    if (last != ' ' && last != '\n' && last != '>') s.out.AppendChar(' ');
}

// After an opening tag of a removed element: the index just past its
// matching closing tag, or n when there is none.
int32_t SkipRemovedContent(const Scan& s, int32_t from, const char* name, int32_t nameLength) {
    for (int32_t at = Find(s, from, "</", 2); at >= 0; at = Find(s, at + 2, "</", 2)) {
        int32_t after = at + 2 + nameLength;
        if (after > s.n || !StartsWithNoCase(s.in + at + 2, nameLength, name)) continue;
        unsigned char c = after < s.n ? static_cast<unsigned char>(s.in[after]) : 0;
        if (!IsHtmlSpace(c) && c != '>' && c != '/') continue;
        int32_t end = FindTagEnd(s, after);
        return end < 0 ? s.n : end + 1;
    }
    return s.n;
}

void WriteTag(Scan& s, const EMHtmlTag::Name& name, Kind kind, bool closing,
              const EMHtmlTag::Attribute* kept, int32_t count) {
    if (closing) {
        if (kind != Kind::kContainer) return;
        s.out.AppendCString("</");
        s.out.AppendCString(name.text);
        s.out.AppendChar('>');
        return;
    }
    s.out.AppendChar('<');
    s.out.AppendCString(name.text);
    EMHtmlTag::WriteAttributes(kept, count, name, s.context, s.out);
    s.out.AppendCString(kind == Kind::kContainer ? ">" : "/>");
}

// A tag at i ('<' then an optional '/' and a letter). Returns the index to
// go on from, or -1 when the tag never ends (the scan stops).
int32_t ReadTag(Scan& s, int32_t i) {
    bool closing = s.in[i + 1] == '/';
    int32_t nameBegin = i + 1 + (closing ? 1 : 0);
    int32_t nameEnd = nameBegin;
    while (nameEnd < s.n && IsNameByte(static_cast<unsigned char>(s.in[nameEnd])))
        ++nameEnd;
    int32_t tagEnd = FindTagEnd(s, nameEnd);
    if (tagEnd < 0) return -1;
    EMHtmlTag::Name name = EMHtmlTag::MakeName(s.in + nameBegin, nameEnd - nameBegin);
    Kind kind = EMHtmlTag::Classify(name);
    if (kind == Kind::kRemoved) {
        WriteGap(s);
        return closing ? tagEnd + 1
                       : SkipRemovedContent(s, tagEnd + 1, name.text, nameEnd - nameBegin);
    }
    EMHtmlTag::Attribute kept[EMHtmlTag::kMaxKeptAttributes];
    int32_t count =
        EMHtmlTag::ReadAttributes(s.in + nameEnd, s.in + tagEnd, name, !closing, s.context, kept);
    if (kind == Kind::kUnknown)
        WriteGap(s);
    else
        WriteTag(s, name, kind, closing, kept, count);
    return tagEnd + 1;
}

// Markup at i: a comment, declaration, processing instruction or tag.
// Returns the index to go on from, or -1 when the scan stops.
int32_t ReadMarkup(Scan& s, int32_t i) {
    if (StartsWithNoCase(s.in + i, s.n - i, "<!--")) {
        int32_t end = Find(s, i + 4, "-->", 3);
        return end < 0 ? -1 : end + 3;
    }
    char next = i + 1 < s.n ? s.in[i + 1] : 0;
    if (next == '!' || next == '?') {
        int32_t end = FindTagEnd(s, i + 2);
        return end < 0 ? -1 : end + 1;
    }
    int32_t nameAt = i + 1 + (next == '/' ? 1 : 0);
    if (nameAt >= s.n || !IsLetter(static_cast<unsigned char>(s.in[nameAt]))) {
        s.out.AppendCString("&lt;");
        return i + 1;
    }
    return ReadTag(s, i);
}

ZString Rewrite(Scan& s) {
    s.out.Reserve(s.n + s.n / 8 + 64);
    int32_t i = 0;
    while (i < s.n) {
        char c = s.in[i];
        if (c == '<') {
            i = ReadMarkup(s, i);
            if (i < 0) break;
        } else if (c == '>') {
            s.out.AppendCString("&gt;");
            ++i;
        } else {
            int32_t run = i;
            while (i < s.n && s.in[i] != '<' && s.in[i] != '>')
                ++i;
            s.out.AppendRaw(i - run, s.in + run);
        }
    }
    return s.out;
}

// Whether the n bytes at in (all of the text) are converted plain text:
// TextToHtml's frame with no markup inside but its line breaks.
bool IsTextHtml(const char* in, int32_t n) {
    using namespace EMTextHtmlShape;
    constexpr int32_t open = sizeof kOpening - 1, close = sizeof kClosing - 1;
    constexpr int32_t brk = sizeof kBreak - 1;
    if (n < open + close || memcmp(in, kOpening, open) != 0 ||
        memcmp(in + n - close, kClosing, close) != 0)
        return false;
    const char* end = in + n - close;
    for (const char* p = in + open;;) {
        p += strcspn(p, "<>"); // the closing tag's "<" stops it at the latest
        if (p == end) return true;
        if (p > end || end - p < brk || memcmp(p, kBreak, brk) != 0) return false;
        p += brk;
    }
}

ZString RewriteAlone(const char* text, bool* blocked) {
    Scan s{text, int32_t(strlen(text)), {true, 0}, ZString()};
    ZString out = Rewrite(s);
    *blocked = *blocked || s.context.blocked != 0;
    return out;
}

// What the rewrite writes for the frame, computed once: the opening tag
// as its rules give it, the line break and the closing tag checked to be
// kept byte for byte. Empty when they are not (every text then takes the
// full rewrite): the tag rules decide, this only saves repeating them.
struct TextFrame {
    ZString opening;
    TextFrame() {
        using namespace EMTextHtmlShape;
        bool blocked = false;
        ZString open = RewriteAlone(kOpening, &blocked);
        if (RewriteAlone(kBreak, &blocked) == ZString::FromCString(kBreak) &&
            RewriteAlone(kClosing, &blocked) == ZString::FromCString(kClosing) && !blocked)
            opening = open;
    }
};

const TextFrame& Frame() {
    static const TextFrame frame;
    return frame;
}

} // namespace

namespace EMMime {

ZString SanitizeHtml(const char* html, bool blockRemoteImages, int32_t* blockedCount) {
    if (blockedCount != nullptr) *blockedCount = 0;
    if (html == nullptr || html[0] == '\0') return ZString();
    Scan s{html, 0, {blockRemoteImages, 0}, ZString()};
    s.n = CutAtCharBoundary(html, LengthUpTo(html, kSanitizeInputLimit), kSanitizeInputLimit);
    // Converted plain text (most synced mail): the frame's opening as the
    // rewrite writes it, the rest unchanged; no tag by tag rewrite of its
    // line breaks.
    if (html[s.n] == '\0' && IsTextHtml(html, s.n) && !Frame().opening.IsEmpty()) {
        using namespace EMTextHtmlShape;
        constexpr int32_t open = sizeof kOpening - 1;
        ZString out = Frame().opening;
        out.AppendRaw(s.n - open, html + open); // the text, its breaks, the closing tag
        return out;
    }
    ZString out = Rewrite(s);
    if (blockedCount != nullptr) *blockedCount = s.context.blocked;
    return out;
}

} // namespace EMMime
