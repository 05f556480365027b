// The Keccak sponge: SHA3-224/256/384/512, SHAKE128/256 and the pre-standard
// Keccak-256/512, as a streaming state and a one-shot sponge.
//
// Stream: Init, any number of Absorb, then either Final once, or Squeeze any
// number of times (SHAKE) followed by Wipe or Final. Calls that cannot produce
// output write zeros of the requested length, so a caller never reads stale
// bytes; input offered to a state that no longer absorbs is ignored.
#pragma once

#include <cstddef>
#include <cstdint>

// Keccak-f[1600] on 25 lanes (lane i is state bytes 8i..8i+7, little-endian).
void ZKeccakPermuteLanes(uint64_t lanes[25]);

// A plain record owned by its user; holds no heap memory.
struct ZKeccak {
    enum Mode : int32_t {
        kSha3_224 = 0,
        kSha3_256 = 1,
        kSha3_384 = 2,
        kSha3_512 = 3,
        kShake128 = 4,
        kShake256 = 5,
        kKeccak256 = 6,
        kKeccak512 = 7,
    };
    enum Phase : uint8_t { kAbsorbing = 0, kSqueezing = 1, kFinished = 2, kInvalid = 3 };
    static constexpr int32_t kMaxRate = 168;

    uint64_t lanes[25];
    int32_t rate;     // block size in bytes; 0 when invalid
    int32_t position; // absorbing: bytes buffered; squeezing: bytes handed out
    uint8_t buffer[kMaxRate];
    uint8_t domain;       // message suffix: 0x06 SHA-3, 0x1F SHAKE, 0x01 Keccak
    uint8_t phase;        // Phase
    int32_t digestLength; // fixed-output length; 0 for SHAKE (unlimited)

    // Starts a stream in `mode` (Mode); any other mode makes an invalid state
    // (phase kInvalid) that absorbs nothing and finishes with zeros.
    static void Init(ZKeccak* state, int32_t mode);
    static void Absorb(ZKeccak* state, const void* data, int32_t length);
    static void AbsorbBytes(ZKeccak* state, const void* data, size_t length);
    // Pads on the first call, then writes the next `length` bytes of output;
    // the state stays open for more. Zeros for a finished or invalid state.
    static void Squeeze(ZKeccak* state, void* out, int32_t length);
    static void SqueezeBytes(ZKeccak* state, void* out, size_t length);
    // Writes `length` bytes of output and closes the state. A fixed-output
    // mode writes at most its digest length and zeroes the rest of `out`.
    static void Final(ZKeccak* state, void* out, int32_t length);
    // Zeroes the record and marks it finished.
    static void Wipe(ZKeccak* state);
    static void Permute(ZKeccak* state);

    // One-shot sponge of `rate` bytes (8..168, a multiple of 8) with message
    // suffix `domain`. Does nothing for a null `out`, outLength 0 or a bad
    // rate; null data with a non-zero length zeroes the output.
    static void Sponge(int32_t rate, uint8_t domain, const void* data, size_t length, void* out,
                       size_t outLength);
};
