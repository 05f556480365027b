// The symbol loop of one block. While at least 8 input bytes and kFastRoom
// output bytes are left, one 64-bit refill covers a whole literal or match and
// copies may write scratch bytes past the match; near either end every step
// is checked on its own.
#include "ZInflateCore.h"
#include "ZSysCpu.h"
#include "ZUnalignedLoad.h"

#include <cstring>

namespace {

// Longest match plus the scratch bytes an 8-byte copy may write past it.
constexpr int64_t kFastRoom = 258 + 32;

inline void CopyMatch(uint8_t* dst, int32_t distance, int32_t length) {
    const uint8_t* src = dst - distance;
    uint8_t* end = dst + length;
    if (distance >= 16) {
        do {
            memcpy(dst, src, 16);
            dst += 16;
            src += 16;
        } while (dst < end);
    } else if (distance >= 8) {
        do {
            memcpy(dst, src, 8);
            dst += 8;
            src += 8;
        } while (dst < end);
    } else if (distance == 1) {
        memset(dst, src[0], size_t(length));
    } else {
        // A whole number of periods of at least 8 bytes, then word copies.
        int32_t period = distance * ((distance + 7) / distance), i = 0;
        for (; i < period && i < length; i++)
            dst[i] = src[i];
        for (; i < length; i += 8)
            memcpy(dst + i, dst + i - period, 8);
    }
}

struct Bits {
    uint64_t buffer;
    int32_t count;
    uint32_t Take(int32_t n) {
        uint32_t v = uint32_t(buffer & ((uint64_t(1) << n) - 1));
        buffer >>= n;
        count -= n;
        return v;
    }
};

enum class Step { Next, End, Fail };

inline bool IsBad(uint32_t entry) {
    return !(entry & kZInflateEntryLiteral) && (entry & kZInflateEntryBad);
}

// Takes the code and extra bits of a length or distance entry.
inline int32_t TakeValue(Bits* b, uint32_t entry) {
    b->Take(int32_t(entry & 0xff));
    return int32_t((entry >> 16) & 0x7fff) + int32_t(b->Take(int32_t((entry >> 8) & 15)));
}

// One literal or match with every bound checked; refills byte by byte.
Step CheckedStep(ZInflateState* s, const ZInflateTable* lit, const ZInflateTable* dist,
                 ZDecodeStatus* status) {
    ZInflateRefill(s);
    Bits b{s->bitBuffer, s->bitCount};
    uint32_t e = ZInflateDecodeEntry(lit, b.buffer, b.count);
    *status = ZDecodeStatus::Malformed;
    if (IsBad(e)) return Step::Fail;
    int64_t at = s->out.size;
    bool endOfBlock = !(e & kZInflateEntryLiteral) && (e & kZInflateEntryEnd);
    if (e & kZInflateEntryLiteral) {
        b.Take(int32_t(e & 0xff));
        if ((*status = ZInflateGrowOutput(s, at + 1)) != ZDecodeStatus::Done) return Step::Fail;
        s->out.data[s->out.size++] = uint8_t(e >> 8);
    } else if (endOfBlock) {
        b.Take(int32_t(e & 0xff));
    } else {
        if (b.count < int32_t(e & 0xff) + int32_t((e >> 8) & 15)) return Step::Fail;
        int32_t length = TakeValue(&b, e);
        e = ZInflateDecodeEntry(dist, b.buffer, b.count);
        if (IsBad(e) || b.count < int32_t(e & 0xff) + int32_t((e >> 8) & 15)) return Step::Fail;
        int32_t distance = TakeValue(&b, e);
        if (distance > at) return Step::Fail;
        if ((*status = ZInflateGrowOutput(s, at + length)) != ZDecodeStatus::Done)
            return Step::Fail;
        uint8_t* dst = s->out.data + at;
        for (int32_t i = 0; i < length; i++)
            dst[i] = dst[i - distance];
        s->out.size = at + length;
    }
    s->bitBuffer = b.buffer;
    s->bitCount = b.count;
    *status = ZDecodeStatus::Done;
    return endOfBlock ? Step::End : Step::Next;
}

// Makes the fast loop possible again when only output room is missing,
// without ever asking for more than the limit.
void TryMakeRoom(ZInflateState* s) {
    int64_t want = s->out.size + kFastRoom;
    if (want > s->out.limit) return;
    ZInflateGrowOutput(s, want); // on failure the checked steps go on
}

// One literal entry: writes two bytes and keeps one or both.
inline uint8_t* PutLiterals(uint8_t* op, uint32_t entry) {
    uint16_t two = uint16_t(entry >> 8);
    memcpy(op, &two, 2);
    return op + 1 + ((entry >> 30) & 1);
}

// Four literals of `run` bits each, guessed to follow one another: a mask of
// those that really are such literals, bit 0 for the first. Their bytes are
// stored at op either way (scratch past the true ones).
inline uint32_t PutRun(uint8_t* op, const uint32_t* entries, uint64_t bits, int32_t run) {
    constexpr uint64_t kMask = (1u << kZInflateFastBits) - 1;
    constexpr uint32_t kKind = kZInflateEntryLiteral | kZInflateEntryPair | 0xff;
    uint32_t want = kZInflateEntryLiteral | uint32_t(run);
    uint32_t e0 = entries[bits & kMask], e1 = entries[(bits >> run) & kMask];
    uint32_t e2 = entries[(bits >> 2 * run) & kMask], e3 = entries[(bits >> 3 * run) & kMask];
    uint32_t four = (e0 >> 8 & 0xff) | (e1 & 0xff00) | (e2 & 0xff00) << 8 | (e3 & 0xff00) << 16;
    memcpy(op, &four, 4);
    return uint32_t((e0 & kKind) == want) | uint32_t((e1 & kKind) == want) << 1 |
           uint32_t((e2 & kKind) == want) << 2 | uint32_t((e3 & kKind) == want) << 3;
}

// The block loop, compiled twice: with and without the flag-free variable
// shifts that every bit take is made of.
__attribute__((always_inline)) inline ZDecodeStatus
DecodeBlock(ZInflateState* s, const ZInflateTable* lit, const ZInflateTable* dist) {
    constexpr uint64_t kFastMask = (1u << kZInflateFastBits) - 1;
    // Four codes of this length fit in the 56 bits of a refill.
    const int32_t run = lit->runLength;
    for (;;) {
        if (s->out.capacity - s->out.size < kFastRoom) TryMakeRoom(s);
        const uint8_t* in = s->input + s->position;
        const uint8_t* inFastEnd = s->input + s->length - 8;
        uint8_t* const base = s->out.data;
        uint8_t* op = base + s->out.size;
        uint8_t* const opFastEnd = base + s->out.capacity - kFastRoom;
        Bits b{s->bitBuffer, s->bitCount};
        bool fail = false, end = false;
        while (in <= inFastEnd && op <= opFastEnd) {
            // 56 or more bits: enough for a length, a distance and their extra bits.
            b.buffer |= ZLoadUnaligned64(in) << b.count;
            in += (63 - b.count) >> 3;
            b.count |= 56;
            if (run) {
                // A branch, not a count: when it is guessed right, the next
                // refill need not wait for the four table loads.
                uint32_t ok = PutRun(op, lit->entries, b.buffer, run);
                if (ok == 15) {
                    op += 4;
                    b.Take(4 * run);
                    continue;
                }
            }
            uint32_t entry = lit->entries[b.buffer & kFastMask];
            if (entry & kZInflateEntryLiteral) {
                // Main-table literals take at most 10 bits each: four fit in 56.
                b.Take(int32_t(entry & 0xff));
                op = PutLiterals(op, entry);
                for (int32_t i = 0; i < 3; i++) {
                    entry = lit->entries[b.buffer & kFastMask];
                    if (!(entry & kZInflateEntryLiteral)) break;
                    b.Take(int32_t(entry & 0xff));
                    op = PutLiterals(op, entry);
                }
                continue;
            }
            entry = ZInflateDecodeEntry(lit, b.buffer, 56);
            if (entry & kZInflateEntryLiteral) {
                b.Take(int32_t(entry & 0xff));
                *op++ = uint8_t(entry >> 8);
                continue;
            }
            if (entry & (kZInflateEntryEnd | kZInflateEntryBad)) {
                b.Take(int32_t(entry & 0xff));
                end = (entry & kZInflateEntryEnd) != 0;
                fail = !end;
                break;
            }
            int32_t length = TakeValue(&b, entry);
            entry = ZInflateDecodeEntry(dist, b.buffer, 56);
            if (entry & kZInflateEntryBad) {
                fail = true;
                break;
            }
            int32_t distance = TakeValue(&b, entry);
            if (distance > op - base) {
                fail = true;
                break;
            }
            CopyMatch(op, distance, length);
            op += length;
        }
        s->position = int32_t(in - s->input);
        s->bitBuffer = b.buffer;
        s->bitCount = b.count;
        s->out.size = op - base;
        if (fail) return ZDecodeStatus::Malformed;
        if (end) return ZDecodeStatus::Done;
        ZDecodeStatus st = ZDecodeStatus::Done;
        Step step = CheckedStep(s, lit, dist, &st);
        if (step == Step::Fail) return st;
        if (step == Step::End) return ZDecodeStatus::Done;
    }
}

__attribute__((target("bmi2"))) ZDecodeStatus
DecodeBlockBmi2(ZInflateState* s, const ZInflateTable* lit, const ZInflateTable* dist) {
    return DecodeBlock(s, lit, dist);
}

ZDecodeStatus DecodeBlockPlain(ZInflateState* s, const ZInflateTable* lit,
                               const ZInflateTable* dist) {
    return DecodeBlock(s, lit, dist);
}

} // namespace

ZDecodeStatus ZInflateDecodeBlock(ZInflateState* s, const ZInflateTable* lit,
                                  const ZInflateTable* dist) {
    return ZSysCpuHasX86Feature(kZSysX86Bmi2) ? DecodeBlockBmi2(s, lit, dist)
                                              : DecodeBlockPlain(s, lit, dist);
}
