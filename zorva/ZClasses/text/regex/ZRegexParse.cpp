// Regex parser: alternations, sequences, atoms, groups and quantifiers.
#include <cstring>

#include "ZAlloc.h"
#include "ZRegexInternal.h"

namespace {

// Every nested '(' recurses from ParseGroup through ParseAlternation, ParseSequence and ParseAtom
// back to ParseGroup, so this limit bounds the stack a pattern can use.
constexpr int32_t kMaxDepth = 64;
constexpr int32_t kMaxCount = 10000;
constexpr int32_t kNoNode = -2; // parsed, but nothing to add (inline flags, \E)

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

void ZRegexParser::Init(ZRegex* regex, const char* pattern) {
    // Zeroing leaves each array with a null pointer and zero capacity, the state from which it is
    // grown. The flags are copied because inline flags change them during parsing, and the regex's
    // own flags must stay as given.
    std::memset(this, 0, sizeof *this);
    re = regex;
    src = pattern;
    size_t n = std::strlen(pattern);
    // Positions are int32_t, so an oversized pattern gets length 0 plus an error that makes Run
    // return before parsing anything.
    len = n > 0x7ffffffe ? 0 : static_cast<int32_t>(n);
    if (n > 0x7ffffffe) Fail(ZRegex::kErrOutOfMemory, 0);
    flags = regex->flags;
    maxBackref = 0;
}

void ZRegexParser::Destroy() {
    ZFree(nodes);
    ZFree(names);
    ZFree(groupNameAt);
    ZFree(refs);
    nodes = nullptr;
    names = nullptr;
    groupNameAt = nullptr;
    refs = nullptr;
}

// Keeps only the first error, so a caller further up may report its own code without hiding the
// cause. The result is false in either case: bool methods return the call directly, and
// index-returning ones write "Fail(...), -1".
bool ZRegexParser::Fail(int32_t code, int32_t at) {
    if (re->error == 0) {
        re->error = code;
        re->errorPos = at;
    }
    return false;
}

// Growing may replace the nodes pointer, so callers hold indices and index nodes afresh after any
// call that can add a node. Child and next start at -1 because 0 is a valid index.
int32_t ZRegexParser::NewNode(uint8_t type) {
    if (!ZRegexGrowArray(reinterpret_cast<void**>(&nodes), &nodeCap, nodeCount + 1,
                         sizeof(ZRegexNode))) {
        Fail(ZRegex::kErrOutOfMemory, pos);
        return -1;
    }
    ZRegexNode& n = nodes[nodeCount];
    n = ZRegexNode{type, 0, 0, 0, 0, -1, -1};
    return nodeCount++;
}

int32_t ZRegexParser::NewCharLiteral(uint32_t cp) {
    int32_t n = NewNode(kNodeLiteral);
    if (n < 0) return -1;
    nodes[n].value = static_cast<int32_t>(cp);
    // Case folding is fixed per node at creation, so in "a(?i)b" only the b ignores case.
    nodes[n].flag = (flags & ZRegex::kIgnoreCase) ? 1 : 0;
    return n;
}

int32_t ZRegexParser::Run() {
    if (Failed()) return -1;
    int32_t root = ParseAlternation();
    if (root < 0) return -1;
    // ParseAlternation stops only at the end or at a ')' that no open group claimed, so leftover
    // text means an unmatched parenthesis.
    if (pos < len) {
        Fail(ZRegex::kErrUnmatchedParen, pos);
        return -1;
    }
    // References are checked only after the whole pattern is read, when the final group count and
    // all group names are known.
    if (!ResolveReferences() || !BuildNameBlock()) return -1;
    return root;
}

// A single branch is returned as its bare sequence; the kNodeAlt parent is made only once a '|' is
// seen. Branches are chained through next, and an empty one, as in "a|", is still a sequence node,
// with no children.
int32_t ZRegexParser::ParseAlternation() {
    int32_t first = ParseSequence();
    if (first < 0 || pos >= len || src[pos] != '|') return first;
    int32_t alt = NewNode(kNodeAlt);
    if (alt < 0) return -1;
    nodes[alt].child = first;
    int32_t last = first;
    while (pos < len && src[pos] == '|') {
        pos++;
        int32_t next = ParseSequence();
        if (next < 0) return -1;
        nodes[last].next = next;
        last = next;
    }
    return alt;
}

// Builds a sibling list under one kNodeSeq. Both last and beforeLast are tracked because a
// quantifier is read after its atom is already linked, and the atom must then be swapped for the
// repeat node.
int32_t ZRegexParser::ParseSequence() {
    int32_t seq = NewNode(kNodeSeq);
    if (seq < 0) return -1;
    int32_t last = -1, beforeLast = -1;
    bool canRepeat = false;
    auto append = [&](int32_t node) {
        if (last >= 0)
            nodes[last].next = node;
        else
            nodes[seq].child = node;
        beforeLast = last;
        last = node;
    };
    while (pos < len && src[pos] != '|' && src[pos] != ')') {
        char c = src[pos];
        bool quantifier = c == '*' || c == '+' || c == '?' || (c == '{' && IsBraceQuantifier(pos));
        if (quantifier) {
            // canRepeat is false at the start, after an anchor or lookaround, and after a
            // quantifier. So "*a" and "a**" fail, while "a*?" passes because ParseQuantifier
            // consumes the '?' itself.
            if (!canRepeat) return Fail(ZRegex::kErrNothingToRepeat, pos), -1;
            int32_t repeated = ParseQuantifier(last);
            if (repeated < 0) return -1;
            // Relinks the slot that held the atom: in "ab*", a's next moves from b to the repeat
            // node, which now owns b as its child.
            if (beforeLast >= 0)
                nodes[beforeLast].next = repeated;
            else
                nodes[seq].child = repeated;
            last = repeated;
            canRepeat = false;
            continue;
        }
        if (c == '\\' && pos + 1 < len && (src[pos + 1] == 'Q' || src[pos + 1] == 'E')) {
            bool quote = src[pos + 1] == 'Q';
            pos += 2;
            // Quoted characters become separate literals, so in "\Qab\E*" only the b repeats. A
            // quote without \E runs to the end of the pattern, and a stray \E is skipped.
            while (quote && pos < len &&
                   !(src[pos] == '\\' && pos + 1 < len && src[pos + 1] == 'E')) {
                uint32_t cp;
                pos += ZRegexDecodeUtf8(src + pos, len - pos, &cp);
                int32_t lit = NewCharLiteral(cp);
                if (lit < 0) return -1;
                append(lit);
                canRepeat = true;
            }
            if (quote && pos < len) pos += 2;
            continue;
        }
        bool repeatable = false;
        int32_t atom = ParseAtom(&repeatable);
        // kNoNode is negative as well, so it must be tested before the general failure check.
        // Clearing canRepeat makes "a(?i)*" an error instead of a repeat of a.
        if (atom == kNoNode) {
            canRepeat = false;
            continue;
        }
        if (atom < 0) return -1;
        append(atom);
        canRepeat = repeatable;
    }
    return seq;
}

int32_t ZRegexParser::ParseAtom(bool* repeatable) {
    char c = src[pos];
    int32_t n;
    *repeatable = true;
    switch (c) {
    case '(':
        return ParseGroup(repeatable);
    case '[':
        return ParseClass();
    case '\\':
        return ParseEscape(repeatable);
    case '.':
        n = NewNode(kNodeAny);
        if (n >= 0) nodes[n].flag = (flags & ZRegex::kDotAll) ? 1 : 0;
        pos++;
        return n;
    case '^':
    case '$':
        n = NewNode(c == '^' ? kNodeLineStart : kNodeLineEnd);
        if (n >= 0) nodes[n].flag = (flags & ZRegex::kMultiline) ? 1 : 0;
        pos++;
        *repeatable = false;
        return n;
    default:
        break;
    }
    // Whatever is left is a literal, including ']' and a '{' that opens no valid count. Decoding
    // the whole code point lets a following quantifier repeat the character and not just its last
    // byte.
    uint32_t cp;
    pos += ZRegexDecodeUtf8(src + pos, len - pos, &cp);
    return NewCharLiteral(cp);
}

// Reads inline flags at pos; stops at ')' or ':'.
static bool ReadInlineFlags(const char* src, int32_t len, int32_t* pos, int32_t* flags) {
    // Flags after the single permitted '-' are cleared, those before it set: "i-s" turns on
    // kIgnoreCase and turns off kDotAll. Running out of text before ')' or ':' is a failure.
    bool off = false;
    for (; *pos < len && src[*pos] != ')' && src[*pos] != ':'; (*pos)++) {
        char f = src[*pos];
        int32_t bit = f == 'i'   ? ZRegex::kIgnoreCase
                      : f == 'm' ? ZRegex::kMultiline
                      : f == 's' ? ZRegex::kDotAll
                                 : 0;
        if (f == '-' && !off) {
            off = true;
        } else if (bit) {
            *flags = off ? (*flags & ~bit) : (*flags | bit);
        } else {
            return false;
        }
    }
    return *pos < len;
}

int32_t ZRegexParser::ParseGroup(bool* repeatable) {
    int32_t open = pos;
    if (depth >= kMaxDepth) return Fail(ZRegex::kErrNestingDepth, open), -1;
    pos++;
    uint8_t type = kNodeGroup;
    uint8_t negated = 0;
    int32_t group = 0;
    int32_t saved = flags;
    if (pos < len && src[pos] == '?') {
        pos++;
        char k = pos < len ? src[pos] : 0;
        char k2 = pos + 1 < len ? src[pos + 1] : 0;
        if (k == ':') {
            pos++;
        } else if (k == '=' || k == '!') {
            type = kNodeLookahead, negated = k == '!', pos++;
        } else if (k == '<' && (k2 == '=' || k2 == '!')) {
            // Must be tested before the named group, since both forms start with "(?<".
            type = kNodeLookbehind, negated = k2 == '!', pos += 2;
        } else if (k == '>') {
            type = kNodeAtomic, pos++;
        } else if (k == 'P' && k2 == '=') {
            pos += 2;
            int32_t start, end;
            if (!ParseName(')', &start, &end)) return Fail(ZRegex::kErrUnclosedGroup, open), -1;
            if (!IsValidGroupName(start, end)) return Fail(ZRegex::kErrGroupSyntax, open), -1;
            int32_t ref = NewNode(kNodeBackref);
            if (ref < 0 || !AddNamedBackref(ref, start, end, open)) return -1;
            pos = end + 1;
            return ref;
        } else if (k == '<' || (k == 'P' && k2 == '<')) {
            pos += k == 'P' ? 2 : 1;
            int32_t start, end;
            if (!ParseName('>', &start, &end) || !IsValidGroupName(start, end))
                return Fail(ZRegex::kErrGroupSyntax, open), -1;
            pos = end + 1;
            // The number is taken before the body is parsed, so groups count by opening
            // parenthesis: in "((a)b)" the outer group is 1 and the inner one 2.
            group = re->groupCount + 1;
            if (group > ZRegex::kMaxGroups) return Fail(ZRegex::kErrTooManyGroups, open), -1;
            if (!AddGroupName(group, start, end, open)) return -1;
            re->groupCount = group;
        } else {
            int32_t newFlags = flags;
            if (!ReadInlineFlags(src, len, &pos, &newFlags))
                return Fail(ZRegex::kErrGroupSyntax, open), -1;
            if (src[pos] == ')') { // applies to the rest of the enclosing group
                // The change outlives a '|', so in "(a(?i)b|c)d" both b and c ignore case; d does
                // not, because the enclosing group restores its saved flags.
                pos++;
                flags = newFlags;
                return kNoNode;
            }
            pos++;
            flags = newFlags;
        }
    } else {
        group = re->groupCount + 1;
        if (group > ZRegex::kMaxGroups) return Fail(ZRegex::kErrTooManyGroups, open), -1;
        re->groupCount = group;
    }
    if (type != kNodeGroup) re->hasSubMatches = true;
    depth++;
    int32_t body = ParseAlternation();
    depth--;
    flags = saved;
    if (body < 0) return -1;
    if (pos >= len || src[pos] != ')') return Fail(ZRegex::kErrUnclosedGroup, open), -1;
    pos++;
    int32_t n = NewNode(type);
    if (n < 0) return -1;
    nodes[n].child = body;
    nodes[n].value = group;
    nodes[n].flag = negated;
    *repeatable = type != kNodeLookahead && type != kNodeLookbehind;
    return n;
}

// Accepts "{n}", "{n,}" and "{n,m}" without moving pos. Any other shape, such as "{,5}" or "{x}",
// is left to be read as literal text.
bool ZRegexParser::IsBraceQuantifier(int32_t at) const {
    int32_t i = at + 1;
    if (i >= len || !IsDigit(src[i])) return false;
    while (i < len && IsDigit(src[i]))
        i++;
    if (i < len && src[i] == ',') {
        i++;
        while (i < len && IsDigit(src[i]))
            i++;
    }
    return i < len && src[i] == '}';
}

// Stops accumulating once v passes 100000, so v stays at or below 1000009 and cannot overflow, yet
// still exceeds kMaxCount and is rejected. The remaining digits are skipped so that pos reaches
// the ',' or '}'.
static int32_t ReadCount(const char* src, int32_t* pos) {
    int32_t v = 0;
    while (IsDigit(src[*pos])) {
        if (v <= 10 * kMaxCount) v = v * 10 + (src[*pos] - '0');
        (*pos)++;
    }
    return v;
}

// Wraps atom in a repeat node and returns the node that takes its place. "{3}" gives min 3 and max
// 3, "{2,}" gives 2 and -1, and "{3,2}" is rejected. The unchecked reads of src are covered by
// IsBraceQuantifier having found the closing '}'.
int32_t ZRegexParser::ParseQuantifier(int32_t atom) {
    int32_t at = pos;
    int32_t min = 0, max = -1;
    char c = src[pos];
    if (c == '{') {
        pos++;
        min = max = ReadCount(src, &pos);
        if (src[pos] == ',') {
            pos++;
            max = IsDigit(src[pos]) ? ReadCount(src, &pos) : -1;
        }
        pos++; // '}'
        if (min > kMaxCount || max > kMaxCount || (max >= 0 && max < min))
            return Fail(ZRegex::kErrRepeatCount, at), -1;
    } else {
        pos++;
        min = c == '+' ? 1 : 0;
        max = c == '?' ? 1 : -1;
    }
    bool lazy = false, possessive = false;
    if (pos < len && src[pos] == '?')
        lazy = true, pos++;
    else if (pos < len && src[pos] == '+')
        possessive = true, pos++;
    int32_t rep = NewNode(kNodeRepeat);
    if (rep < 0) return -1;
    nodes[rep].child = atom;
    nodes[atom].next = -1;
    nodes[rep].min = min;
    nodes[rep].max = max;
    nodes[rep].flag = lazy ? 0 : 1;
    if (!possessive) return rep;
    // A possessive repeat is a greedy one inside an atomic group, so "a++" builds the same nesting
    // of atomic around repeat as "(?>a+)".
    re->hasSubMatches = true;
    int32_t wrap = NewNode(kNodeAtomic);
    if (wrap < 0) return -1;
    nodes[wrap].child = rep;
    return wrap;
}
