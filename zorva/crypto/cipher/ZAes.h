// The AES block cipher (FIPS 197), encryption direction only, with 128-, 192-
// and 256-bit keys: one block at a time or as counter-mode keystream XOR.
//
// A schedule is a plain record its owner keeps in place (usually on the
// stack). Setting a key picks a backend for it: the processor's AES
// instructions when present, else a constant-time bitsliced implementation
// that indexes no table and takes no branch on key or data.
//
// Calling order: construct, SetKey, any number of EncryptBlock and CtrXor
// calls, then Wipe (the destructor wipes too).
#pragma once

#include <cstdint>

struct ZAes {
    // Value 2 is kept free for another processor family's AES instructions.
    enum Backend : uint8_t { kNone = 0, kAesNi = 1, kPortable = 3 };

    // Round keys 0..rounds in FIPS 197 byte order for the AES instructions.
    alignas(16) uint8_t roundKeys[15][16];
    // Round keys 0..rounds in the bitsliced form (see ZAesBitslice.h).
    uint32_t bitslicedKeys[15][8];
    int32_t rounds;    // 10, 12 or 14; 0 while no key is set
    int32_t keyLength; // 16, 24 or 32; 0 while no key is set
    uint8_t backend;   // Backend

    ZAes();
    ~ZAes();
    ZAes(const ZAes&) = delete;
    ZAes& operator=(const ZAes&) = delete;

    // Zeroes every key area with stores the optimiser keeps; no key afterwards.
    void Wipe();

    // Wipes, then expands `key` of `length` bytes (16, 24 or 32). False for a
    // null key or another length; the schedule is then left wiped.
    bool SetKey(const uint8_t* key, int32_t length);

    // One block. Writes nothing when `out` is null and 16 zero bytes when `in`
    // is null or no key is set.
    void EncryptBlock(const uint8_t in[16], uint8_t out[16]) const;

    // XORs `length` bytes of `in` with E(K, counter), E(K, counter + 1), ...
    // into `out` and advances the counter by one step per block used, a
    // final partial block included. A step increments bytes 12..15 as a
    // big-endian number modulo 2^32; bytes 0..11 never change. Writes nothing
    // when length <= 0, a pointer is null, no key is set, or `out` overlaps
    // `in` without starting at the same address (in place is fine).
    void CtrXor(uint8_t counter[16], const uint8_t* in, int32_t length, uint8_t* out) const;

    // Backend routines, reached through the three operations above.
    static void ExpandKeyAesNi(const uint8_t* key, int32_t length, ZAes* schedule);
    static void ExpandKey128AesNi(const uint8_t* key, uint8_t out[15][16]);
    static void ExpandKey192AesNi(const uint8_t* key, uint8_t out[15][16]);
    static void ExpandKey256AesNi(const uint8_t* key, uint8_t out[15][16]);
    static void EncryptBlockAesNi(const uint8_t (*roundKeys)[16], int32_t rounds, const uint8_t* in,
                                  uint8_t* out);
    static void CtrXorAesNi(const uint8_t (*roundKeys)[16], int32_t rounds, uint8_t counter[16],
                            const uint8_t* in, int32_t length, uint8_t* out);
    static void CtrBlocksAesNi(const uint8_t (*roundKeys)[16], int32_t rounds, uint8_t counter[16],
                               const uint8_t* in, int32_t length, uint8_t* out);

    static bool ExpandKeyPortable(ZAes* schedule, const uint8_t* key, int32_t length);
    static void KeySchedulePortable(const uint8_t* key, int32_t length, int32_t* rounds,
                                    uint32_t keys[15][8]);
    static void SubWordBitsliced(uint8_t word[4]);
    static void BitslicedRounds(uint32_t state[8], int32_t rounds, const uint32_t keys[15][8]);
    static void SubBytesBitsliced(uint32_t state[8]);
    static void CtrXorPortable(const uint32_t keys[15][8], int32_t rounds, uint8_t counter[16],
                               const uint8_t* in, int32_t length, uint8_t* out);
};
