// Regex parser: escapes, classes, properties, group names and references.
#include <cstring>

#include "ZAlloc.h"
#include "ZAscii.h"
#include "ZRegexInternal.h"
#include "ZUtf.h"

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsAsciiAlnum(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Code point of a single-character escape, or -1.
int32_t ControlEscape(char c) {
    // \0 yields 0, which is a valid code point, so callers test for >= 0 and not for nonzero.
    switch (c) {
    case '0':
        return 0;
    case 'f':
        return 0x0C;
    case 'n':
        return '\n';
    case 'r':
        return '\r';
    case 't':
        return '\t';
    case 'v':
        return 0x0B;
    default:
        return -1;
    }
}

bool IsShorthand(char c) {
    return c == 'd' || c == 'w' || c == 's' || c == 'D' || c == 'W' || c == 'S';
}

} // namespace

// Needs exactly count digits and moves pos only when all are present; "0041" accumulates 0, 0, 4,
// 65. Surrogate values are refused because they are not characters on their own.
bool ZRegexParser::ParseHexDigits(int32_t count, uint32_t* cp) {
    uint32_t v = 0;
    for (int32_t i = 0; i < count; i++) {
        int32_t h = pos + i < len ? ZAscii::HexValue(src[pos + i]) : -1;
        if (h < 0) return false;
        v = v * 16 + static_cast<uint32_t>(h);
    }
    pos += count;
    *cp = v;
    return !(v >= 0xD800 && v <= 0xDFFF);
}

int32_t ZRegexParser::ParseEscape(bool* repeatable) {
    int32_t at = pos;
    pos++;
    if (pos >= len) return Fail(ZRegex::kErrTrailingBackslash, at), -1;
    char c = src[pos];
    int32_t n;
    if (c >= '1' && c <= '9') {
        int32_t group = c - '0';
        pos++;
        // A second digit is taken whenever the result fits kMaxGroups, however many groups the
        // pattern has. To follow \1 with a literal digit, write "(?:\1)0".
        if (pos < len && IsDigit(src[pos]) && group * 10 + (src[pos] - '0') <= ZRegex::kMaxGroups)
            group = group * 10 + (src[pos++] - '0');
        n = NewNode(kNodeBackref);
        if (n < 0) return -1;
        nodes[n].value = group;
        nodes[n].flag = (flags & ZRegex::kIgnoreCase) ? 1 : 0;
        // Backreference nodes borrow the repeat fields: min holds the pattern position for error
        // reports, and max the index into refs, or -1 for a numbered reference.
        nodes[n].min = at;
        nodes[n].max = -1;
        re->hasBackrefs = true;
        return n;
    }
    uint8_t anchor = c == 'A'   ? kNodeTextStart
                     : c == 'z' ? kNodeTextEnd
                     : c == 'b' ? kNodeWordBoundary
                     : c == 'B' ? kNodeNotWordBoundary
                                : kNodeEmpty;
    if (anchor != kNodeEmpty) {
        pos++;
        *repeatable = false;
        return NewNode(anchor);
    }
    if (IsShorthand(c) || c == 'p' || c == 'P') {
        // A lone \P negates the class as a whole, so ParseProperty is told false. Inside brackets
        // the negation has to go to the property instead, because other members share the class.
        n = NewClass(c == 'P');
        if (n < 0) return -1;
        int32_t cls = nodes[n].value;
        if (IsShorthand(c)) {
            pos++;
            ShorthandClassBits(cls, c);
        } else if (!ParseProperty(cls, false, at)) {
            return -1;
        }
        if (flags & ZRegex::kIgnoreCase) FoldClassCase(cls);
        return n;
    }
    if (c == 'k') {
        pos++;
        int32_t start, end;
        // "\k<name>" ends in the same AddNamedBackref call as "(?P=name)", so both are resolved
        // alike after parsing.
        if (pos >= len || src[pos] != '<') return Fail(ZRegex::kErrEscape, at), -1;
        pos++;
        if (!ParseName('>', &start, &end) || !IsValidGroupName(start, end))
            return Fail(ZRegex::kErrEscape, at), -1;
        pos = end + 1;
        n = NewNode(kNodeBackref);
        if (n < 0 || !AddNamedBackref(n, start, end, at)) return -1;
        return n;
    }
    uint32_t cp;
    if (c == 'x' || c == 'u') {
        pos++;
        if (!ParseHexDigits(c == 'x' ? 2 : 4, &cp)) return Fail(ZRegex::kErrEscape, at), -1;
        return NewCharLiteral(cp);
    }
    // \0 takes no further digits: "\012" is a NUL character followed by the literals 1 and 2.
    if (ControlEscape(c) >= 0) {
        pos++;
        return NewCharLiteral(static_cast<uint32_t>(ControlEscape(c)));
    }
    // An unrecognised letter is an error, while escaped punctuation and non-ASCII characters stand
    // for themselves.
    if (IsAsciiAlnum(c)) return Fail(ZRegex::kErrEscape, at), -1;
    pos += ZRegexDecodeUtf8(src + pos, len - pos, &cp);
    return NewCharLiteral(cp);
}

// One class member at pos: a code point, or a set already added to cls.
bool ZRegexParser::ParseClassAtom(int32_t cls, uint32_t* cp, bool* isSet) {
    *isSet = false;
    if (src[pos] != '\\') {
        pos += ZRegexDecodeUtf8(src + pos, len - pos, cp);
        return true;
    }
    int32_t at = pos;
    pos++;
    if (pos >= len) return Fail(ZRegex::kErrTrailingBackslash, at);
    char c = src[pos];
    if (IsShorthand(c)) {
        pos++;
        ShorthandClassBits(cls, c);
        *isSet = true;
        return true;
    }
    if (c == 'p' || c == 'P') {
        *isSet = true;
        return ParseProperty(cls, c == 'P', at);
    }
    if (c == 'x' || c == 'u') {
        pos++;
        return ParseHexDigits(c == 'x' ? 2 : 4, cp) || Fail(ZRegex::kErrEscape, at);
    }
    // Within brackets \b is the backspace character; outside them ParseEscape makes it a word
    // boundary.
    if (c == 'b') {
        pos++;
        *cp = 0x08;
        return true;
    }
    if (ControlEscape(c) >= 0) {
        pos++;
        *cp = static_cast<uint32_t>(ControlEscape(c));
        return true;
    }
    // Escapes with a meaning only outside brackets, such as \A, \B, \k and \1, end up here and are
    // refused.
    if (IsAsciiAlnum(c)) return Fail(ZRegex::kErrEscape, at);
    pos += ZRegexDecodeUtf8(src + pos, len - pos, cp);
    return true;
}

int32_t ZRegexParser::ParseClass() {
    int32_t open = pos;
    pos++;
    bool negated = pos < len && src[pos] == '^';
    if (negated) pos++;
    int32_t n = NewClass(negated);
    if (n < 0) return -1;
    int32_t cls = nodes[n].value;
    bool first = true;
    for (;;) {
        if (pos >= len) return Fail(ZRegex::kErrUnclosedClass, open), -1;
        // A ']' in first place closes the class, so "[]" has no members, "[^]" negates that empty
        // set, and "[]a]" is an empty class followed by the literals "a]".
        if (src[pos] == ']' && first) { // "[]" and "[^]"
            pos++;
            break;
        }
        first = false;
        if (src[pos] == ']') {
            pos++;
            break;
        }
        if (src[pos] == '\\' && pos + 1 < len && (src[pos + 1] == 'Q' || src[pos + 1] == 'E')) {
            bool quote = src[pos + 1] == 'Q';
            pos += 2;
            // Quoted characters are added one by one and never form a range: "[\Qa-z\E]" holds
            // just a, '-' and z.
            while (quote && pos < len &&
                   !(src[pos] == '\\' && pos + 1 < len && src[pos + 1] == 'E')) {
                uint32_t cp;
                pos += ZRegexDecodeUtf8(src + pos, len - pos, &cp);
                if (!AddClassRange(cls, cp, cp)) return -1;
            }
            if (quote && pos < len) pos += 2;
            continue;
        }
        uint32_t lo, hi;
        bool isSet;
        if (!ParseClassAtom(cls, &lo, &isSet)) return -1;
        // A set has already been merged into cls and leaves lo unassigned. It cannot start a range
        // either, so the '-' in "[\w-a]" is read next as an ordinary member.
        if (isSet) continue;
        hi = lo;
        // A '-' right before ']' is literal, as in "[a-]". In "[a-z]" lo is 97 and hi 122; a
        // reversed range or a set as the upper end, as in "[a-\d]", is an error.
        if (pos + 1 < len && src[pos] == '-' && src[pos + 1] != ']') {
            pos++;
            bool endIsSet;
            if (!ParseClassAtom(cls, &hi, &endIsSet)) return -1;
            if (endIsSet || hi < lo) return Fail(ZRegex::kErrClassRange, open), -1;
        }
        if (!AddClassRange(cls, lo, hi)) return -1;
    }
    // Folding comes after the last member, so single characters, ranges and sets are all covered
    // by one pass.
    if (flags & ZRegex::kIgnoreCase) FoldClassCase(cls);
    return n;
}

// Expects pos on the 'p' or 'P' and normalises the braced name as ZRegexAddProperty requires:
// lower case, without spaces, '-' or '_'. The result is added to cls, so several properties can
// share one class.
bool ZRegexParser::ParseProperty(int32_t cls, bool negated, int32_t at) {
    pos++; // 'p' or 'P'
    if (pos >= len || src[pos] != '{') return Fail(ZRegex::kErrEscape, at);
    int32_t close = pos + 1;
    while (close < len && src[close] != '}')
        close++;
    if (close >= len) return Fail(ZRegex::kErrEscape, at);
    char name[48];
    int32_t kept = 0;
    for (int32_t i = pos + 1; i < close; i++) {
        char c = src[i];
        if (c == ' ' || c == '-' || c == '_') continue;
        if (c == '=') {
            // The text before '=' is only checked and then dropped: "Script=Greek" passes as
            // "script" and restarts the buffer, leaving "greek" for the lookup.
            name[kept] = 0;
            if (std::strcmp(name, "script") && std::strcmp(name, "sc") &&
                std::strcmp(name, "generalcategory") && std::strcmp(name, "gc"))
                return Fail(ZRegex::kErrEscape, at);
            kept = 0;
            continue;
        }
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        // At most 46 characters are kept, which leaves room for the terminator in name.
        if (kept < 46) name[kept++] = c;
    }
    name[kept] = 0;
    pos = close + 1;
    if (!ZRegexAddProperty(this, cls, name, negated))
        return Failed() ? false : Fail(ZRegex::kErrEscape, at);
    return true;
}

// Only locates the name and leaves pos alone; callers continue at end + 1, past the closing
// character. If that character is missing, end equals len and the result is false.
bool ZRegexParser::ParseName(char close, int32_t* start, int32_t* end) {
    *start = pos;
    int32_t i = pos;
    while (i < len && src[i] != close)
        i++;
    *end = i;
    return i < len;
}

// Rejects empty names and a leading digit, so "n2" is valid and "2n" is not. Bytes from 0x80 up
// are accepted, which allows UTF-8 names.
bool ZRegexParser::IsValidGroupName(int32_t start, int32_t end) const {
    if (start >= end) return false;
    for (int32_t i = start; i < end; i++) {
        unsigned char c = static_cast<unsigned char>(src[i]);
        bool ok = c >= 0x80 || c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                  (i > start && IsDigit(static_cast<char>(c)));
        if (!ok) return false;
    }
    return true;
}

// Returns an offset and not a pointer, because names may move when a later name makes it grow.
static int32_t StoreName(ZRegexParser* p, int32_t start, int32_t end) {
    int32_t n = end - start;
    if (!ZRegexGrowArray(reinterpret_cast<void**>(&p->names), &p->namesCap, p->namesLen + n + 1, 1))
        return -1;
    int32_t at = p->namesLen;
    std::memcpy(p->names + at, p->src + start, static_cast<size_t>(n));
    p->names[at + n] = 0;
    p->namesLen += n + 1;
    return at;
}

bool ZRegexParser::AddGroupName(int32_t group, int32_t start, int32_t end, int32_t at) {
    // The table is sized for the highest group number straight away, so any valid group can index
    // it without a further check.
    if (!ZRegexGrowArray(reinterpret_cast<void**>(&groupNameAt), &groupNameCap,
                         ZRegex::kMaxGroups + 1, sizeof(int32_t)))
        return Fail(ZRegex::kErrOutOfMemory, at);
    // Filled once, at the first named group. Unnamed entries need -1 because offset 0 belongs to
    // the first stored name.
    if (!anyNamed)
        for (int32_t g = 0; g <= ZRegex::kMaxGroups; g++)
            groupNameAt[g] = -1;
    anyNamed = true;
    int32_t n = end - start;
    for (int32_t g = 1; g < group; g++) {
        int32_t o = groupNameAt[g];
        // The name in src is not NUL-terminated, so lengths are compared before bytes. A second
        // group with the same name is a syntax error, which means a reference can match one group
        // at most.
        if (o >= 0 && std::strlen(names + o) == size_t(n) &&
            !std::memcmp(names + o, src + start, size_t(n)))
            return Fail(ZRegex::kErrGroupSyntax, at);
    }
    int32_t o = StoreName(this, start, end);
    if (o < 0) return Fail(ZRegex::kErrOutOfMemory, at);
    groupNameAt[group] = o;
    return true;
}

bool ZRegexParser::AddNamedBackref(int32_t node, int32_t start, int32_t end, int32_t at) {
    int32_t o = StoreName(this, start, end);
    if (o < 0 || !ZRegexGrowArray(reinterpret_cast<void**>(&refs), &refCap, refCount + 1,
                                  sizeof(ZRegexNamedRef)))
        return Fail(ZRegex::kErrOutOfMemory, at);
    refs[refCount] = ZRegexNamedRef{node, o, at};
    // A value of -1 marks the node as unresolved until ResolveReferences looks the name up; max
    // ties it to the refs entry just written.
    nodes[node].value = -1;
    nodes[node].flag = (flags & ZRegex::kIgnoreCase) ? 1 : 0;
    nodes[node].min = at;
    nodes[node].max = refCount++;
    re->hasBackrefs = true;
    return true;
}

// Numbered references must name an existing group; named ones are looked
// up now, so a reference may precede its group. Errors come in pattern order.
bool ZRegexParser::ResolveReferences() {
    for (int32_t i = 0; i < nodeCount; i++) {
        ZRegexNode& n = nodes[i];
        if (n.type != kNodeBackref) continue;
        if (n.max >= 0) {
            const char* want = names + refs[n.max].nameOffset;
            for (int32_t g = 1; anyNamed && g <= re->groupCount && n.value < 0; g++)
                if (groupNameAt[g] >= 0 && !std::strcmp(names + groupNameAt[g], want)) n.value = g;
        }
        // "\1(a)" passes since the count is final by now, while "(a)\2" fails at the position of
        // the backslash. A name that matched no group still has value -1 and fails here too.
        if (n.value < 0 || n.value > re->groupCount) return Fail(ZRegex::kErrNoSuchGroup, n.min);
    }
    return true;
}

// Packs the names into one block: an int32_t offset per group, counting group 0, then the
// NUL-terminated text. For "(?<y>a)(b)" the head is 12 bytes and the size 14, with offsets -1, 12
// and -1. Names used only by references are left out.
bool ZRegexParser::BuildNameBlock() {
    if (!anyNamed) return true;
    int32_t head = (re->groupCount + 1) * 4;
    int32_t size = head;
    for (int32_t g = 1; g <= re->groupCount; g++)
        if (groupNameAt[g] >= 0)
            size += static_cast<int32_t>(std::strlen(names + groupNameAt[g])) + 1;
    char* block = static_cast<char*>(ZMalloc(static_cast<uint64_t>(size)));
    if (!block) return Fail(ZRegex::kErrOutOfMemory, 0);
    int32_t at = head;
    for (int32_t g = 0; g <= re->groupCount; g++) {
        int32_t off = -1;
        if (g > 0 && groupNameAt[g] >= 0) {
            size_t n = std::strlen(names + groupNameAt[g]) + 1;
            std::memcpy(block + at, names + groupNameAt[g], n);
            off = at;
            at += static_cast<int32_t>(n);
        }
        // The block is a char buffer, so the offset is copied in as bytes and not stored through
        // an int32_t pointer.
        std::memcpy(block + g * 4, &off, 4);
    }
    // The block now belongs to the regex; Destroy frees the parser's own arrays but not this one.
    re->groupNames = block;
    return true;
}
