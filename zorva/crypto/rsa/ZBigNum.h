// Unsigned big number in which RSA keys are handed over: one heap block
// holding sign, length and capacity words followed by the big-endian
// magnitude. A number owns its block; it is never copied, and releasing it
// wipes the whole block before freeing it.
#pragma once

#include <cstdint>

struct ZBigNum {
    // Block layout: int32 sign, int32 length, int32 capacity, magnitude bytes.
    int32_t* block = nullptr;
    uint8_t* magnitude = nullptr;

    static constexpr int32_t kMaxBytes = 0x7ffffff;

    ZBigNum() = default;
    ~ZBigNum() { Clear(this); }
    ZBigNum(const ZBigNum&) = delete;
    ZBigNum& operator=(const ZBigNum&) = delete;

    // Stores big-endian bytes without their leading zeros (all zeros keep one
    // 0 byte). False for null bytes, a length outside 1..kMaxBytes or no
    // memory; the old value is then kept.
    static bool SetBytes(ZBigNum* number, const uint8_t* bytes, int32_t length);
    // Wipes and frees the block; both words become null.
    static void Clear(ZBigNum* number);

    static bool IsEmpty(const ZBigNum* number);
    // Length word (0 when empty).
    static int32_t ByteLength(const ZBigNum* number);
    // Sign word (0 when empty); non-zero means negative.
    static int32_t SignFlag(const ZBigNum* number);
    // Bits from the first non-zero byte; 0 for empty or zero.
    static int32_t BitLength(const ZBigNum* number);
    // The magnitude from its first non-zero byte; false when empty, negative
    // or zero.
    static bool GetMagnitude(const ZBigNum* number, const uint8_t** data, int32_t* length);
    // -1, 0 or 1 by magnitude alone, leading zero bytes ignored.
    static int CompareMagnitude(const ZBigNum* a, const ZBigNum* b);
    // -1, 0 or 1 as signed values; every zero is equal to every other zero.
    static int Compare(const ZBigNum* a, const ZBigNum* b);
};
