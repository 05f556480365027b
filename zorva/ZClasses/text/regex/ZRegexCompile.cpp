// Regex lowering from the node tree to the instruction program, and the
// analyses that drive the search: empty match, anchoring, first bytes.
#include "ZRegexInternal.h"
#include "ZUtf.h"

#include <cstring>

namespace {

// Counted repeats copy their body, so nesting multiplies: ((a{100}){100}){100} would need a
// million byte instructions and stops at this limit of 262144 with kErrProgramSize.
constexpr int32_t kMaxInstructions = 0x40000;
// Search allocates four bytes per slot and resets them all before each attempt, so the loop guards
// that CompileStar adds must stay bounded.
constexpr int32_t kMaxSlots = 0x3ffff;

// Also false for every byte from 0x80 up: setting bit 0x20 leaves those above 'z', so UTF-8 lead
// and continuation bytes are never folded.
bool IsAsciiLetter(uint32_t c) {
    return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}

} // namespace

// Returns the index of the new instruction, or -1 with the first error kept. Growing may move the
// program, so callers hold on to indexes and look the instruction up again after emitting more.
int32_t ZRegexCompiler::Emit(uint8_t op, uint8_t small, int32_t a, int32_t x, int32_t y) {
    ZRegex& r = *re;
    if (r.instCount >= kMaxInstructions) {
        if (!r.error) r.error = ZRegex::kErrProgramSize;
        return -1;
    }
    if (!ZRegexGrowArray(reinterpret_cast<void**>(&r.program), &r.instCap, r.instCount + 1,
                         sizeof(ZRegexInst))) {
        if (!r.error) r.error = ZRegex::kErrOutOfMemory;
        return -1;
    }
    r.program[r.instCount] = ZRegexInst{op, small, a, x, y};
    return r.instCount++;
}

bool ZRegexCompiler::CompileNode(int32_t n) {
    const ZRegexNode& node = nodes[n];
    switch (node.type) {
    case kNodeEmpty:
        return true;
    case kNodeLiteral: {
        char bytes[4];
        int32_t count = ZUtf::EncodeCodePoint(static_cast<uint32_t>(node.value), bytes);
        if (count == 0) count = 1; // only NUL reaches here with a zero byte
        for (int32_t i = 0; i < count; i++) {
            uint8_t b = static_cast<uint8_t>(bytes[i]);
            // Decided per byte, and the operand is stored in lower case because the matcher lowers
            // the text byte before comparing.
            bool fold = node.flag && IsAsciiLetter(b);
            if (Emit(fold ? kOpByteFold : kOpByte, fold ? uint8_t(b | 0x20) : b, 0, 0, 0) < 0)
                return false;
        }
        return true;
    }
    case kNodeAny:
        return Emit(node.flag ? kOpAny : kOpAnyNoNewline, 0, 0, 0, 0) >= 0;
    case kNodeClass:
        return Emit(kOpClass, 0, node.value, 0, 0) >= 0;
    case kNodeGroup:
        // Group g records its start in slot 2g and its end in slot 2g + 1, so group 1 uses slots 2
        // and 3; value 0 saves nothing.
        if (node.value > 0 && Emit(kOpSave, 0, 2 * node.value, 0, 0) < 0) return false;
        if (!CompileNode(node.child)) return false;
        return node.value == 0 || Emit(kOpSave, 0, 2 * node.value + 1, 0, 0) >= 0;
    case kNodeSeq:
        for (int32_t c = node.child; c >= 0; c = nodes[c].next)
            if (!CompileNode(c)) return false;
        return true;
    // For a|b this gives 0: split to 1 or 3, 1: byte a, 2: jump to 4, 3: byte b. The matcher takes
    // a split's x first, so branches are tried from left to right. The last branch needs neither
    // split nor jump, as it simply runs on into what follows.
    case kNodeAlt: {
        // Jumps to the end are chained through their x until patched.
        int32_t pendingJumps = -1;
        for (int32_t c = node.child; c >= 0; c = nodes[c].next) {
            int32_t split = -1;
            if (nodes[c].next >= 0 && (split = Emit(kOpSplit, 0, 0, 0, 0)) < 0) return false;
            if (split >= 0) re->program[split].x = split + 1;
            if (!CompileNode(c)) return false;
            if (split < 0) break;
            int32_t jump = Emit(kOpJump, 0, 0, pendingJumps, 0);
            if (jump < 0) return false;
            pendingJumps = jump;
            re->program[split].y = re->instCount;
        }
        while (pendingJumps >= 0) {
            int32_t next = re->program[pendingJumps].x;
            re->program[pendingJumps].x = re->instCount;
            pendingJumps = next;
        }
        return true;
    }
    case kNodeRepeat:
        return CompileRepeat(n);
    case kNodeLineStart:
        return Emit(kOpLineStart, node.flag, 0, 0, 0) >= 0;
    case kNodeLineEnd:
        return Emit(kOpLineEnd, node.flag, 0, 0, 0) >= 0;
    case kNodeTextStart:
        return Emit(kOpTextStart, 0, 0, 0, 0) >= 0;
    case kNodeTextEnd:
        return Emit(kOpTextEnd, 0, 0, 0, 0) >= 0;
    case kNodeWordBoundary:
        return Emit(kOpWordBoundary, 0, 0, 0, 0) >= 0;
    case kNodeNotWordBoundary:
        return Emit(kOpNotWordBoundary, 0, 0, 0, 0) >= 0;
    case kNodeBackref:
        return Emit(kOpBackref, node.flag, node.value, 0, 0) >= 0;
    case kNodeLookahead:
    case kNodeLookbehind:
    case kNodeAtomic: {
        uint8_t op = node.type == kNodeLookahead    ? kOpLookahead
                     : node.type == kNodeLookbehind ? kOpLookbehind
                                                    : kOpAtomic;
        // The matcher runs the body from head + 1 as a match of its own until kOpEnd, then
        // continues at x. For lookarounds the flag inverts the result.
        int32_t head = Emit(op, node.flag, 0, 0, 0);
        if (head < 0 || !CompileNode(node.child) || Emit(kOpEnd, 0, 0, 0, 0) < 0) return false;
        re->program[head].x = re->instCount;
        return true;
    }
    default:
        return false;
    }
}

bool ZRegexCompiler::CompileRepeat(int32_t n) {
    const ZRegexNode& node = nodes[n];
    int32_t atom = node.child, min = node.min, max = node.max;
    bool greedy = node.flag != 0;
    // The last required copy doubles as the loop body: a{3,} becomes three a's and a split back to
    // the third. Nothing here checks for progress, so an atom that can match empty must take the
    // guarded path through CompileStar instead.
    if (max < 0 && min >= 1 && !CanMatchEmpty(atom)) {
        for (int32_t i = 0; i < min - 1; i++)
            if (!CompileNode(atom)) return false;
        int32_t loop = re->instCount;
        if (!CompileNode(atom)) return false;
        int32_t after = re->instCount + 1;
        return Emit(kOpSplit, 0, 0, greedy ? loop : after, greedy ? after : loop) >= 0;
    }
    for (int32_t i = 0; i < min; i++)
        if (!CompileNode(atom)) return false;
    if (max < 0) return CompileStar(atom, greedy);
    // Optional copies; skipping one skips the rest. Their splits are chained
    // through the skip operand until the end is known.
    int32_t pending = -1;
    // For greedy a{1,3} the code is 0: a, 1: split to 2 or 5, 2: a, 3: split to 4 or 5, 4: a. A
    // lazy repeat swaps the operands, so that skipping is tried first.
    for (int32_t i = min; i < max; i++) {
        int32_t split = Emit(kOpSplit, 0, 0, 0, 0);
        if (split < 0) return false;
        ZRegexInst& s = re->program[split];
        if (greedy)
            s.x = split + 1, s.y = pending;
        else
            s.y = split + 1, s.x = pending;
        pending = split;
        if (!CompileNode(atom)) return false;
    }
    while (pending >= 0) {
        ZRegexInst& s = re->program[pending];
        int32_t* skip = greedy ? &s.y : &s.x;
        pending = *skip;
        *skip = re->instCount;
    }
    return true;
}

// Lays out a split, the body and a jump back to the split; a* is 0: split to 1 or 3, 1: a, 2: jump
// to 0. If the body can match empty, as in (a*)*, a private slot records where each round began,
// and the check fails a round that has not moved, which would otherwise repeat forever.
bool ZRegexCompiler::CompileStar(int32_t atom, bool greedy) {
    int32_t split = Emit(kOpSplit, 0, 0, 0, 0);
    if (split < 0) return false;
    bool guard = CanMatchEmpty(atom);
    int32_t slot = 0;
    if (guard) {
        if (re->slotCount >= kMaxSlots) {
            if (!re->error) re->error = ZRegex::kErrProgramSize;
            return false;
        }
        slot = re->slotCount++;
        if (Emit(kOpLoopMark, 0, slot, 0, 0) < 0) return false;
    }
    if (!CompileNode(atom)) return false;
    if (guard && Emit(kOpLoopCheck, 0, slot, 0, 0) < 0) return false;
    if (Emit(kOpJump, 0, 0, split, 0) < 0) return false;
    int32_t body = split + 1, exit = re->instCount;
    re->program[split].x = greedy ? body : exit;
    re->program[split].y = greedy ? exit : body;
    return true;
}

// When unsure, this answers true: a needless loop guard costs one slot, while a wrong false would
// leave a loop that may never advance. Hence assertions and backreferences count as possibly
// empty.
bool ZRegexCompiler::CanMatchEmpty(int32_t n) const {
    const ZRegexNode& node = nodes[n];
    switch (node.type) {
    case kNodeLiteral:
    case kNodeAny:
    case kNodeClass:
        return false;
    case kNodeGroup:
    case kNodeAtomic:
        return CanMatchEmpty(node.child);
    case kNodeSeq:
        for (int32_t c = node.child; c >= 0; c = nodes[c].next)
            if (!CanMatchEmpty(c)) return false;
        return true;
    case kNodeAlt:
        for (int32_t c = node.child; c >= 0; c = nodes[c].next)
            if (CanMatchEmpty(c)) return true;
        return false;
    case kNodeRepeat:
        return node.min == 0 || CanMatchEmpty(node.child);
    default:
        return true;
    }
}

// True only if a match has to begin at offset 0, because Search then gives up after one failed
// attempt. An alternation needs this of every branch: ^a|b is not anchored, since b can match
// anywhere.
bool ZRegexCompiler::IsAnchoredAtStart(int32_t n) const {
    const ZRegexNode& node = nodes[n];
    switch (node.type) {
    case kNodeLineStart:
        return node.flag == 0;
    case kNodeTextStart:
        return true;
    case kNodeGroup:
        return IsAnchoredAtStart(node.child);
    case kNodeSeq:
        for (int32_t c = node.child; c >= 0; c = nodes[c].next)
            if (nodes[c].type != kNodeEmpty && !(nodes[c].type == kNodeSeq && nodes[c].child < 0))
                return IsAnchoredAtStart(c);
        return false;
    case kNodeAlt:
        for (int32_t c = node.child; c >= 0; c = nodes[c].next)
            if (!IsAnchoredAtStart(c)) return false;
        return true;
    case kNodeRepeat:
        // With a minimum of 0 the anchor could be skipped along with the rest of the body.
        return node.min >= 1 && IsAnchoredAtStart(node.child);
    default:
        return false;
    }
}

bool ZRegexCompiler::ClassFirstBytes(int32_t cls, uint32_t set[8]) const {
    const ZRegexClass& c = re->classes[cls];
    for (uint32_t b = 0; b < 128; b++)
        if (ZRegexBit(c.bits, b) != c.negated) ZRegexSetBit(set, b);
    // Deliberately broad: it also admits stray bytes, which decode to U+FFFD and can therefore
    // belong to the class.
    if (c.negated || c.rangeCount > 0)
        for (uint32_t b = 0x80; b < 256; b++)
            ZRegexSetBit(set, b);
    // Code points 0x80-0xFF are encoded with a lead byte of C2 or C3; U+00E9, for one, is C3 A9.
    for (uint32_t b = 0x80; b < 256; b++) {
        if (ZRegexBit(c.bits, b) != c.negated) {
            ZRegexSetBit(set, 0xC2);
            ZRegexSetBit(set, 0xC3);
            break;
        }
    }
    return false;
}

// Adds the bytes a match of this node can begin with to the set, and returns whether the node can
// match empty, so that what follows counts too. An extra byte only costs a wasted attempt, while a
// missing one would make Search step over a match.
bool ZRegexCompiler::ComputeFirstBytes(int32_t n, uint32_t set[8]) const {
    const ZRegexNode& node = nodes[n];
    switch (node.type) {
    case kNodeLiteral: {
        char bytes[4];
        ZUtf::EncodeCodePoint(static_cast<uint32_t>(node.value), bytes);
        uint8_t b = static_cast<uint8_t>(bytes[0]);
        ZRegexSetBit(set, b);
        if (node.flag && IsAsciiLetter(b)) ZRegexSetBit(set, b ^ 0x20);
        return false;
    }
    case kNodeAny:
        for (uint32_t b = 0; b < 256; b++)
            if (node.flag || (b != '\n' && b != '\r')) ZRegexSetBit(set, b);
        return false;
    case kNodeClass:
        return ClassFirstBytes(node.value, set);
    case kNodeGroup:
    case kNodeAtomic:
        ComputeFirstBytes(node.child, set);
        return CanMatchEmpty(n);
    case kNodeSeq:
        // In a*bc, a may be absent, so b is added as well; b cannot be, so c is never looked at.
        for (int32_t c = node.child; c >= 0; c = nodes[c].next) {
            ComputeFirstBytes(c, set);
            if (!CanMatchEmpty(c)) return false;
        }
        return true;
    case kNodeAlt:
        for (int32_t c = node.child; c >= 0; c = nodes[c].next)
            ComputeFirstBytes(c, set);
        return CanMatchEmpty(n);
    case kNodeRepeat:
        ComputeFirstBytes(node.child, set);
        return CanMatchEmpty(n);
    default:
        return true;
    }
}

// The literal bytes at the head of the top-level sequence.
void ZRegexCompiler::LiteralPrefix(int32_t root) const {
    ZRegex& r = *re;
    r.prefixLength = 0;
    const ZRegexNode& top = nodes[root];
    int32_t c = top.type == kNodeSeq ? top.child : root;
    // Ends at the first node that is not a plain literal: ab+c yields just "a", as b+ is a repeat
    // node. A root that is itself a literal runs the loop once.
    for (; c >= 0 && nodes[c].type == kNodeLiteral; c = top.type == kNodeSeq ? nodes[c].next : -1) {
        char bytes[4];
        int32_t n = ZUtf::EncodeCodePoint(static_cast<uint32_t>(nodes[c].value), bytes);
        // A code point that does not fit whole is left out; the shorter prefix still holds for
        // every match.
        if (n == 0 || r.prefixLength + n > ZRegex::kMaxPrefix) return;
        for (int32_t i = 0; i < n; i++) {
            uint8_t b = static_cast<uint8_t>(bytes[i]);
            bool fold = nodes[c].flag && IsAsciiLetter(b);
            r.prefix[r.prefixLength] = fold ? uint8_t(b | 0x20) : b;
            r.prefixFold[r.prefixLength++] = fold;
        }
    }
}

// A byte of the top-level sequence past its first node, matched without
// case folding; punctuation first, being rarer in text than letters.
void ZRegexCompiler::RequiredByte(int32_t root) const {
    ZRegex& r = *re;
    r.requiredByte = -1;
    const ZRegexNode& top = nodes[root];
    if (top.type != kNodeSeq || top.child < 0) return;
    for (int32_t c = nodes[top.child].next; c >= 0; c = nodes[c].next) {
        const ZRegexNode& node = nodes[c];
        // Other node types are passed over rather than ending the scan, because a literal directly
        // in the sequence must be matched whatever its neighbours do.
        if (node.type != kNodeLiteral || node.value <= 0 || node.value >= 0x80) continue;
        auto b = uint32_t(node.value);
        // Either case could appear in the text, and the search looks for one exact byte.
        if (node.flag && IsAsciiLetter(b)) continue;
        bool word = IsAsciiLetter(b) || (b >= '0' && b <= '9') || b == ' ';
        if (!word) {
            r.requiredByte = int32_t(b);
            return;
        }
        // Only the first such byte is kept as a fallback: for abc=d that is b, until = replaces it
        // and ends the scan.
        if (r.requiredByte < 0) r.requiredByte = int32_t(b);
    }
}

void ZRegexCompiler::LeadingPairs(int32_t root) const {
    ZRegex& r = *re;
    r.usePairs = false;
    std::memset(r.pairs, 0, sizeof r.pairs);
    const ZRegexNode& top = nodes[root];
    if (top.type != kNodeAlt) return;
    for (int32_t branch = top.child; branch >= 0; branch = nodes[branch].next) {
        // One branch without two leading literals rules out the filter. Bits set so far do no
        // harm, as Search reads them only when usePairs is set.
        if (nodes[branch].type != kNodeSeq || nodes[branch].child < 0) return;
        const ZRegexNode& first = nodes[nodes[branch].child];
        if (first.next < 0) return;
        const ZRegexNode& second = nodes[first.next];
        if (first.type != kNodeLiteral || second.type != kNodeLiteral) return;
        if (first.value <= 0 || first.value >= 0x80 || second.value <= 0 || second.value >= 0x80)
            return;
        // For foo|bar the pairs are "fo" and "ba". Hash collisions merely let a position through
        // to the matcher, which decides.
        ZRegexSetBit(r.pairs, ZRegexPairKey(uint8_t(first.value), uint8_t(second.value)));
    }
    r.usePairs = true;
}
