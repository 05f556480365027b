/*
 * Runs the Keccak sponge in two forms: a stream held in a ZKeccak record, and Sponge, which keeps
 * its state on the stack. Input is XORed into the lanes one rate-sized block at a time, with a
 * permutation after each. The first output request pads the buffered tail, and from then on the
 * buffer holds the current output block instead of pending input. The phase field decides whether
 * a call may absorb or squeeze, so absorbing ends at the first squeeze.
 */
#include "ZKeccak.h"

#include "ZSecureZero.h"

#include <cstring>

namespace {

struct ModeInfo {
    int32_t rate;
    int32_t digestLength;
    uint8_t domain;
};

// Indexed by Mode. In the fixed-length rows rate + 2 * digestLength is 200, the state size in
// bytes: 136 + 64 for SHA3-256. A digestLength of 0 turns off the cap in Final.
constexpr ModeInfo kModes[8] = {
    {144, 28, 0x06}, {136, 32, 0x06}, {104, 48, 0x06}, {72, 64, 0x06},
    {168, 0, 0x1f},  {136, 0, 0x1f},  {136, 32, 0x01}, {72, 64, 0x01},
};

// XorBlock works in whole lanes and the buffer holds kMaxRate bytes, hence the multiple of 8 and
// the upper limit.
bool ValidRate(int32_t rate) {
    return rate >= 8 && rate <= ZKeccak::kMaxRate && rate % 8 == 0;
}

// Only the first rate / 8 lanes take input, 17 of 25 at rate 136; the rest change through the
// permutation alone.
void XorBlock(uint64_t* lanes, const uint8_t* block, int32_t rate) {
    for (int32_t i = 0; i < rate / 8; ++i) {
        uint64_t v;
        memcpy(&v, block + 8 * i, 8); // lanes are little-endian, as is the host
        lanes[i] ^= v;
    }
}

// Pads the buffered tail, absorbs it and loads the first output block.
void StartSqueezing(ZKeccak* s) {
    if (s->position < 0 || s->position >= s->rate) {
        s->position = 0;
        memset(s->buffer, 0, sizeof s->buffer);
    } else {
        // Bytes past position may still hold an earlier block, so they are cleared before padding.
        memset(s->buffer + s->position, 0, static_cast<size_t>(s->rate - s->position));
    }
    // With position at rate - 1 both marks share one byte: 0x06 and 0x80 combine to 0x86.
    s->buffer[s->position] ^= s->domain;
    s->buffer[s->rate - 1] ^= 0x80;
    XorBlock(s->lanes, s->buffer, s->rate);
    ZKeccakPermuteLanes(s->lanes);
    memcpy(s->buffer, s->lanes, static_cast<size_t>(s->rate));
    s->position = 0;
    s->phase = ZKeccak::kSqueezing;
}

void SqueezeOpen(ZKeccak* s, uint8_t* out, size_t length) {
    if (s->phase == ZKeccak::kAbsorbing) StartSqueezing(s);
    // A position equal to rate means the block is used up. An out-of-range value is treated the
    // same way, so reading resumes with a new block.
    if (s->position < 0 || s->position > s->rate) s->position = s->rate;
    while (length > 0) {
        if (s->position == s->rate) {
            ZKeccakPermuteLanes(s->lanes);
            memcpy(s->buffer, s->lanes, static_cast<size_t>(s->rate));
            s->position = 0;
        }
        size_t take = static_cast<size_t>(s->rate - s->position);
        if (take > length) take = length;
        memcpy(out, s->buffer + s->position, take);
        s->position += static_cast<int32_t>(take);
        out += take;
        length -= take;
    }
}

bool CanSqueeze(const ZKeccak* s) {
    return s != nullptr && ValidRate(s->rate) &&
           (s->phase == ZKeccak::kAbsorbing || s->phase == ZKeccak::kSqueezing);
}

} // namespace

void ZKeccak::Init(ZKeccak* s, int32_t mode) {
    if (s == nullptr) return;
    memset(s, 0, sizeof *s);
    if (mode < 0 || mode > 7) {
        // The zeroed phase equals kAbsorbing, so an invalid state has to be marked explicitly.
        s->phase = kInvalid;
        return;
    }
    s->rate = kModes[mode].rate;
    s->digestLength = kModes[mode].digestLength;
    s->domain = kModes[mode].domain;
    s->phase = kAbsorbing;
}

void ZKeccak::Absorb(ZKeccak* s, const void* data, int32_t length) {
    if (length > 0) AbsorbBytes(s, data, static_cast<size_t>(length));
}

void ZKeccak::AbsorbBytes(ZKeccak* s, const void* data, size_t length) {
    if (s == nullptr || data == nullptr || length == 0 || s->phase != kAbsorbing ||
        !ValidRate(s->rate))
        return;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    size_t rate = static_cast<size_t>(s->rate);
    if (s->position < 0 || s->position >= s->rate) s->position = 0;
    // At rate 136 with 100 bytes held, 200 new bytes split into 36 that complete the block, one
    // block of 136 absorbed directly and a tail of 28.
    if (s->position > 0) {
        size_t take = rate - static_cast<size_t>(s->position);
        if (take > length) take = length;
        memcpy(s->buffer + s->position, p, take);
        s->position += static_cast<int32_t>(take);
        p += take;
        length -= take;
        if (s->position < s->rate) return;
        XorBlock(s->lanes, s->buffer, s->rate);
        ZKeccakPermuteLanes(s->lanes);
        s->position = 0;
    }
    for (; length >= rate; p += rate, length -= rate) {
        XorBlock(s->lanes, p, s->rate);
        ZKeccakPermuteLanes(s->lanes);
    }
    // Less than one block is left, so position stays below rate, as the padding step needs.
    memcpy(s->buffer, p, length);
    s->position = static_cast<int32_t>(length);
}

void ZKeccak::Squeeze(ZKeccak* s, void* out, int32_t length) {
    if (out != nullptr && length > 0) SqueezeBytes(s, out, static_cast<size_t>(length));
}

void ZKeccak::SqueezeBytes(ZKeccak* s, void* out, size_t length) {
    if (out == nullptr || length == 0) return;
    if (!CanSqueeze(s)) {
        ZSecureZero(out, length);
        return;
    }
    SqueezeOpen(s, static_cast<uint8_t*>(out), length);
}

void ZKeccak::Final(ZKeccak* s, void* out, int32_t length) {
    if (out == nullptr || length <= 0) return;
    if (!CanSqueeze(s)) {
        ZSecureZero(out, static_cast<uint64_t>(length));
        return;
    }
    // A 40-byte request in SHA3-256 gets 32 digest bytes followed by 8 zeros.
    if (s->digestLength > 0 && s->digestLength < length) {
        ZSecureZero(static_cast<uint8_t*>(out) + s->digestLength,
                    static_cast<uint64_t>(length - s->digestLength));
        length = s->digestLength;
    }
    SqueezeOpen(s, static_cast<uint8_t*>(out), static_cast<size_t>(length));
    ZSecureZero(s->lanes, sizeof s->lanes);
    ZSecureZero(s->buffer, sizeof s->buffer);
    s->position = 0;
    s->phase = kFinished;
}

void ZKeccak::Wipe(ZKeccak* s) {
    if (s == nullptr) return;
    ZSecureZero(s, sizeof *s);
    s->phase = kFinished;
}

void ZKeccak::Permute(ZKeccak* s) {
    if (s != nullptr) ZKeccakPermuteLanes(s->lanes);
}

void ZKeccak::Sponge(int32_t rate, uint8_t domain, const void* data, size_t length, void* out,
                     size_t outLength) {
    if (out == nullptr || outLength == 0 || !ValidRate(rate)) return;
    if (data == nullptr && length != 0) {
        ZSecureZero(out, outLength);
        return;
    }
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint8_t* o = static_cast<uint8_t*>(out);
    size_t r = static_cast<size_t>(rate);
    uint64_t lanes[25] = {};
    uint8_t block[kMaxRate] = {};
    for (; length >= r; p += r, length -= r) {
        XorBlock(lanes, p, rate);
        ZKeccakPermuteLanes(lanes);
    }
    if (length > 0) memcpy(block, p, length);
    // The loop leaves length below r, so the suffix fits. A message that ends on a block boundary,
    // or an empty one, gets a block of padding alone.
    block[length] ^= domain;
    block[r - 1] ^= 0x80;
    XorBlock(lanes, block, rate);
    ZKeccakPermuteLanes(lanes);
    for (;;) {
        size_t take = outLength < r ? outLength : r;
        memcpy(o, lanes, take); // lanes little-endian, as is the host
        o += take;
        outLength -= take;
        if (outLength == 0) break;
        ZKeccakPermuteLanes(lanes);
    }
    ZSecureZero(lanes, sizeof lanes);
    ZSecureZero(block, sizeof block);
}
