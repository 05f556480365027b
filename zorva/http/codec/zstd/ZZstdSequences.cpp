// The sequences section: decoding tables, then literal runs and matches
// executed into the output.
#include "ZSysCpu.h"
#include "ZZstdInternal.h"

namespace {

// Spare output bytes that let copies move 16-byte words past their end.
constexpr int64_t kCopySlack = 32;

// Counting each -1 as one cell, the entries add up to 64 = 1 << 6, the table size that defaultLog
// gives in kKinds. The match-length entries also add up to 64 and the offset entries to 32 = 1 <<
// 5; an edit must keep these sums.
const int16_t kLiteralLengthDefault[36] = {4, 3, 2, 2, 2, 2, 2, 2, 2,  2,  2,  2,
                                           2, 1, 1, 1, 2, 2, 2, 2, 2,  2,  2,  2,
                                           2, 3, 2, 1, 1, 1, 1, 1, -1, -1, -1, -1};
const int16_t kMatchLengthDefault[53] = {1, 4, 3, 2, 2, 2, 2, 2, 2, 1, 1,  1,  1,  1,  1,  1,  1, 1,
                                         1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  1,  1,  1,  1,  1,  1, 1,
                                         1, 1, 1, 1, 1, 1, 1, 1, 1, 1, -1, -1, -1, -1, -1, -1, -1};
const int16_t kOffsetDefault[29] = {1, 1, 1, 1, 1, 1, 2, 2, 2, 1,  1,  1,  1,  1, 1,
                                    1, 1, 1, 1, 1, 1, 1, 1, 1, -1, -1, -1, -1, -1};

struct Kind {
    const int16_t* defaults;
    int32_t symbols, defaultLog, maxLog, maxSymbol;
};
// Indexed by the kind argument of ZZstdBuildSequenceTable, so the order matters. No maxLog here
// exceeds kZZstdMaxFseLog, which sizes the entry arrays.
const Kind kKinds[3] = {{kLiteralLengthDefault, 36, 6, 9, 35},
                        {kOffsetDefault, 29, 5, 8, 31},
                        {kMatchLengthDefault, 53, 6, 9, 52}};

inline void Copy16(uint8_t* dst, const uint8_t* src) {
    memcpy(dst, src, 16);
}

// Literals then the match, with up to kCopySlack scratch bytes written after.
inline void CopyFast(uint8_t* op, const uint8_t* lit, int64_t ll, int64_t offset, int64_t ml) {
    // Runs even when ll is 0. Bytes that land past ll are overwritten by the match or fall in the
    // slack.
    Copy16(op, lit);
    for (int64_t i = 16; i < ll; i += 16)
        Copy16(op + i, lit + i);
    op += ll;
    const uint8_t* src = op - offset;
    if (offset >= 16) {
        // Most matches are short: two words without a test, then the loop.
        Copy16(op, src);
        Copy16(op + 16, src + 16);
        for (int64_t i = 32; i < ml; i += 16)
            Copy16(op + i, src + i);
    } else if (offset >= 8) {
        // With an offset of at least 8 a word's source ends at or before its destination, so it
        // reads finished bytes only.
        for (int64_t i = 0; i < ml; i += 8)
            memcpy(op + i, src + i, 8);
    } else {
        // A whole number of periods of at least 8 bytes, then word copies.
        int64_t period = offset * ((offset + 7) / offset), i = 0;
        // For offset 3 the period is 3 * ((3 + 7) / 3) = 9: up to nine bytes are written singly,
        // then words are taken from 9 back. That keeps the 3-byte pattern in phase while no word
        // overlaps its source.
        for (; i < period && i < ml; i++)
            op[i] = src[i];
        for (; i < ml; i += 8)
            memcpy(op + i, op + i - period, 8);
    }
}

// For output without room for the slack: it writes exactly ll + ml bytes and reads no literal past
// ll.
inline void CopyExact(uint8_t* op, const uint8_t* lit, int64_t ll, int64_t offset, int64_t ml) {
    memcpy(op, lit, size_t(ll));
    op += ll;
    // Must run forward one byte at a time, since a match may overlap its own output: offset 1
    // repeats the last byte ml times.
    for (int64_t i = 0; i < ml; i++)
        op[i] = op[i - offset];
}

// The offset of a sequence from its offset value, updating the repeat offsets.
inline int64_t ResolveOffset(int64_t* rep, uint64_t value, int64_t ll) {
    // Values above 3 carry a new offset plus 3, which pushes the two latest offsets down and drops
    // the oldest.
    if (value > 3) {
        rep[2] = rep[1];
        rep[1] = rep[0];
        rep[0] = int64_t(value - 3);
        return rep[0];
    }
    // Without literals the repeat codes shift by one. From rep {10, 20, 30}, value 3 with ll 0
    // gives idx 4, offset 10 - 1 = 9 and rep {9, 10, 20}. The result can be 0 here, which the
    // caller rejects.
    uint64_t idx = value + (ll == 0); // 1..4
    if (idx == 1) return rep[0];
    int64_t offset = idx == 4 ? rep[0] - 1 : rep[idx - 1];
    // For idx 2 the first two entries just swap and the third stays: {10, 20, 30} becomes {20, 10,
    // 30}.
    if (idx != 2) rep[2] = rep[1];
    rep[1] = rep[0];
    rep[0] = offset;
    return offset;
}

struct Tables {
    const ZZstdSequenceEntry *ll, *of, *ml;
};

} // namespace

namespace {

// Mode 0 uses the default distribution and takes no input, mode 1 takes one byte naming the only
// symbol, and mode 2 reads a distribution from the cursor.
bool ReadSequenceTable(ZZstdCursor* c, int32_t mode, const Kind& k, ZZstdFseTable* t) {
    if (mode == 0) return ZZstdBuildFseTable(k.defaults, k.symbols, k.defaultLog, t);
    if (mode == 1) {
        const uint8_t* p = ZZstdTakeBytes(c, 1);
        if (!p || *p > k.maxSymbol) return false;
        ZZstdBuildRleTable(*p, t);
        return true;
    }
    return ZZstdReadFseTable(c, k.maxLog, k.maxSymbol, t);
}

} // namespace

bool ZZstdBuildSequenceTable(ZZstdCursor* c, int32_t mode, int32_t kind, ZZstdFseTable* t,
                             ZZstdSequenceTable* codes) {
    // Repeat mode: codes was filled together with t by an earlier call, so both are kept. Without
    // a valid earlier table the block fails.
    if (mode == 3) return t->valid;
    if (!ReadSequenceTable(c, mode, kKinds[kind], t)) return false;
    // The readers keep every symbol within its kind's range.
    int32_t size = 1 << t->accuracyLog;
    for (int32_t i = 0; i < size; i++) {
        const ZZstdFseEntry& e = t->entries[i];
        ZZstdSequenceEntry& q = codes->entries[i];
        q.baseline = e.baseline;
        q.bits = e.bits;
        if (kind == 0) {
            q.base = kZZstdLiteralLengthBase[e.symbol];
            q.extra = kZZstdLiteralLengthBits[e.symbol];
        } else if (kind == 1) {
            // Code 5 gives base 32 and 5 extra bits, so values 32 to 63. Code 31, the highest
            // allowed, still fits in 32 bits.
            q.base = uint32_t(1) << e.symbol;
            q.extra = e.symbol;
        } else {
            q.base = kZZstdMatchLengthBase[e.symbol];
            q.extra = kZZstdMatchLengthBits[e.symbol];
        }
    }
    codes->accuracyLog = t->accuracyLog;
    return true;
}

// The room is counted from s->out.size, so that must be up to date before the call. Callers
// advance the size themselves after writing.
ZDecodeStatus ZZstdGrowOutput(ZZstdState* s, int64_t n) {
    return ZDecodeOutputReserve(&s->out, s->out.size + n, 64 * 1024);
}

namespace {

// The sequence loop: reads the states, executes the count sequences and
// leaves *litp past the literals used. Compiled twice, with and without
// the flag-free variable shifts the bit reads are made of.
__attribute__((always_inline)) inline ZDecodeStatus RunSequences(ZZstdState* s, ZZstdBackReader* rp,
                                                                 int64_t count,
                                                                 const uint8_t** litp,
                                                                 const uint8_t* litEnd) {
    ZZstdBackReader r = *rp;
    const uint8_t* lit = *litp;
    Tables t{s->literalLengthCodes.entries, s->offsetCodes.entries, s->matchLengthCodes.entries};
    // The stream fixes this order: literal length, offset, match length. The state updates further
    // down use a different one, literal length, match length, offset; neither may be rearranged.
    uint32_t llState = uint32_t(ZZstdBackRead(&r, s->literalLengthCodes.accuracyLog));
    uint32_t ofState = uint32_t(ZZstdBackRead(&r, s->offsetCodes.accuracyLog));
    uint32_t mlState = uint32_t(ZZstdBackRead(&r, s->matchLengthCodes.accuracyLog));
    int64_t rep[3] = {s->repeat[0], s->repeat[1], s->repeat[2]};
    const int64_t frameStart = s->frameStart, window = s->windowSize;
    uint8_t* base = s->out.data;
    int64_t pos = s->out.size, capacity = s->out.capacity;
    ZDecodeStatus st = ZDecodeStatus::Done;
    for (int64_t n = 0; n < count; n++) {
        if (!ZZstdBackReload(&r)) {
            st = ZDecodeStatus::Malformed;
            break;
        }
        ZZstdSequenceEntry lle = t.ll[llState], ofe = t.of[ofState], mle = t.ml[mlState];
        // After a reload at least 57 bits are at hand: an offset of up to 25
        // extra bits and both lengths (16 each) fit; longer offsets reload.
        uint64_t ofValue = ofe.base + ZZstdBackRead(&r, ofe.extra);
        // The result can be ignored: once consumed is past 64, further reloads keep failing, so an
        // overrun is caught at the next sequence or by the final check.
        if (ofe.extra > 25) ZZstdBackReload(&r);
        int64_t ml = mle.base + int64_t(ZZstdBackRead(&r, mle.extra));
        int64_t ll = lle.base + int64_t(ZZstdBackRead(&r, lle.extra));
        // The last sequence is followed by no state bits; reading them would run past the stream's
        // end.
        if (n + 1 < count) {
            // The three state updates need at most 9 + 9 + 8 = 26 bits, so a reload is due only
            // when fewer than that are left.
            if (r.consumed > 64 - 26) ZZstdBackReload(&r);
            llState = lle.baseline + uint32_t(ZZstdBackRead(&r, lle.bits));
            mlState = mle.baseline + uint32_t(ZZstdBackRead(&r, mle.bits));
            ofState = ofe.baseline + uint32_t(ZZstdBackRead(&r, ofe.bits));
        }
        int64_t offset = ResolveOffset(rep, ofValue, ll);
        // The match starts after this sequence's literals, so they count as history. With 100
        // bytes of the frame written and ll 5, offsets up to 105 are valid, unless the window is
        // smaller.
        int64_t produced = pos - frameStart + ll;
        int64_t reach = produced < window ? produced : window;
        // Checked before any copy, so neither the literals nor the match source can run outside
        // their buffers.
        if (ll > litEnd - lit || offset <= 0 || offset > reach) {
            st = ZDecodeStatus::Malformed;
            break;
        }
        if (capacity - pos < ll + ml + kCopySlack) {
            // ZZstdGrowOutput measures from out.size, which lags behind pos during the loop.
            s->out.size = pos;
            st = ZZstdGrowOutput(s, ll + ml + kCopySlack);
            // Near the output limit the slack may be what does not fit, so ask again for the exact
            // size and let CopyExact do the work.
            if (st == ZDecodeStatus::TooLarge) st = ZZstdGrowOutput(s, ll + ml);
            if (st != ZDecodeStatus::Done) break;
            // Growing may move the buffer, so the cached pointer and capacity must be read again.
            base = s->out.data;
            capacity = s->out.capacity;
        }
        // The literal scratch buffer has slack of its own for the 16-byte reads.
        if (capacity - pos >= ll + ml + kCopySlack)
            CopyFast(base + pos, lit, ll, offset, ml);
        else
            CopyExact(base + pos, lit, ll, offset, ml);
        lit += ll;
        pos += ll + ml;
    }
    // Reached after a break too: the size then covers the sequences completed before the failure.
    s->out.size = pos;
    s->repeat[0] = rep[0];
    s->repeat[1] = rep[1];
    s->repeat[2] = rep[2];
    *rp = r;
    *litp = lit;
    return st;
}

// Call only on a CPU with BMI2, as the inlined loop may use its instructions.
__attribute__((target("bmi2"))) ZDecodeStatus RunSequencesBmi2(ZZstdState* s, ZZstdBackReader* r,
                                                               int64_t count, const uint8_t** lit,
                                                               const uint8_t* litEnd) {
    return RunSequences(s, r, count, lit, litEnd);
}

ZDecodeStatus RunSequencesPlain(ZZstdState* s, ZZstdBackReader* r, int64_t count,
                                const uint8_t** lit, const uint8_t* litEnd) {
    return RunSequences(s, r, count, lit, litEnd);
}

} // namespace

ZDecodeStatus ZZstdDecodeSequences(ZZstdState* s, ZZstdCursor* c, const uint8_t* lit,
                                   int64_t litCount) {
    const uint8_t* h = ZZstdTakeBytes(c, 1);
    if (!h) return ZDecodeStatus::Malformed;
    int64_t count = h[0];
    if (count >= 128) {
        const uint8_t* more = ZZstdTakeBytes(c, count == 255 ? 2 : 1);
        if (!more) return ZDecodeStatus::Malformed;
        // Bytes 129, 2 give (1 << 8) + 2 = 258. The two-byte form tops out at (126 << 8) + 255 =
        // 32511, and the three-byte form starts right after, at 0x7f00 = 32512.
        count = count == 255 ? 0x7f00 + (more[0] | more[1] << 8) : ((count - 128) << 8) + more[0];
    }
    // Without sequences there is no modes byte and no bit stream, so the section must end here and
    // the block is its literals alone.
    if (count == 0) {
        if (c->remaining != 0) return ZDecodeStatus::Malformed;
        if (litCount == 0) return ZDecodeStatus::Done;
        ZDecodeStatus st = ZZstdGrowOutput(s, litCount);
        if (st != ZDecodeStatus::Done) return st;
        memcpy(s->out.data + s->out.size, lit, size_t(litCount));
        s->out.size += litCount;
        return st;
    }
    const uint8_t* modes = ZZstdTakeBytes(c, 1);
    if (!modes || (*modes & 3) != 0) return ZDecodeStatus::Malformed;
    // Each table read advances the cursor, so the order is fixed; the bytes left afterwards are
    // the bit stream.
    if (!ZZstdBuildSequenceTable(c, *modes >> 6, 0, &s->literalLengths, &s->literalLengthCodes) ||
        !ZZstdBuildSequenceTable(c, (*modes >> 4) & 3, 1, &s->offsets, &s->offsetCodes) ||
        !ZZstdBuildSequenceTable(c, (*modes >> 2) & 3, 2, &s->matchLengths, &s->matchLengthCodes))
        return ZDecodeStatus::Malformed;
    ZZstdBackReader r;
    if (!ZZstdBackInit(&r, c->data, c->remaining)) return ZDecodeStatus::Malformed;
    const uint8_t* litEnd = lit + litCount;
    ZDecodeStatus st = ZSysCpuHasX86Feature(kZSysX86Bmi2)
                           ? RunSequencesBmi2(s, &r, count, &lit, litEnd)
                           : RunSequencesPlain(s, &r, count, &lit, litEnd);
    if (st != ZDecodeStatus::Done) return st;
    // The loop does not reload after its last sequence, so an overrun there shows up here. Unused
    // bits are an error as well.
    if (!ZZstdBackReload(&r) || !ZZstdBackFinished(&r)) return ZDecodeStatus::Malformed;
    // Literals that no sequence claimed end the block.
    int64_t rest = litEnd - lit;
    if (rest == 0) return ZDecodeStatus::Done;
    st = ZZstdGrowOutput(s, rest);
    if (st != ZDecodeStatus::Done) return st;
    memcpy(s->out.data + s->out.size, lit, size_t(rest));
    s->out.size += rest;
    return ZDecodeStatus::Done;
}
