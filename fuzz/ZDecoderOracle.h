// The rule the decoder fuzz targets hold ours to against a reference
// library: whatever the reference decodes, ours decodes to the same bytes
// (or reports "too large" when they pass the maximum); whatever ours decodes
// that the reference refuses must still stay within the maximum. Ours is
// knowingly more lenient in a few places (incomplete DEFLATE codes, blocks
// above 128 KiB, unchecked padding bits), so that direction is not a fault.
// The references in turn accept a few things ours refuses on purpose:
// libzstd sequence streams with bits left unread for the state updates after
// the last sequence (the format wants them used up exactly), libbrotlidec
// dictionary words that transform to nothing (ours needs every command to
// make progress). With `oursMayRefuse` such a refusal is allowed.
#pragma once

#include "ZBytes.h"
#include "ZDecodeStatus.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

constexpr int64_t kZFuzzMaxOutput = 1 << 22;

inline void ZFuzzCheck(bool referenceOk, const std::vector<uint8_t>& reference,
                       ZDecodeStatus status, const ZBytes& ours, int64_t maxOutput,
                       bool oursMayRefuse = false) {
    if (status == ZDecodeStatus::Done && ours.Size() > maxOutput) abort();
    if (status != ZDecodeStatus::Done && ours.Size() != 0) abort();
    if (!referenceOk) return;
    if (oursMayRefuse && status == ZDecodeStatus::Malformed) return;
    if (int64_t(reference.size()) > maxOutput) {
        if (status != ZDecodeStatus::TooLarge) abort();
        return;
    }
    if (status != ZDecodeStatus::Done || size_t(ours.Size()) != reference.size() ||
        memcmp(ours.Data(), reference.data(), reference.size()) != 0)
        abort();
}

// A maximum from the first input byte: none, tiny, or a few sizes between.
inline int64_t ZFuzzMaxOutput(uint8_t b) {
    static const int64_t kChoices[8] = {kZFuzzMaxOutput, 1, 100, 1000, 4096, 65536, 300000,
                                        kZFuzzMaxOutput};
    return kChoices[b & 7];
}

// A fuzz input: the first byte picks the maximum (and, for inflate, the
// wrapper), the rest is the stream. False for inputs too short or too long.
struct ZFuzzInput {
    uint8_t control;
    int64_t maxOutput;
    const uint8_t* data;
    size_t size;
};

inline bool ZFuzzSplit(const uint8_t* data, size_t size, ZFuzzInput* in) {
    if (size < 2 || size > (1 << 20)) return false;
    *in = ZFuzzInput{data[0], ZFuzzMaxOutput(data[0]), data + 1, size - 1};
    return true;
}
