// Strict DER (X.690) element reading over caller-owned bytes. Nothing is
// copied: contents come back as pointers into the input.
#pragma once

#include <cstdint>

namespace ZDer {

constexpr uint8_t kInteger = 0x02;
constexpr uint8_t kBitString = 0x03;
constexpr uint8_t kOctetString = 0x04;
constexpr uint8_t kNull = 0x05;
constexpr uint8_t kOid = 0x06;
constexpr uint8_t kEnumerated = 0x0A;
constexpr uint8_t kUtcTime = 0x17;
constexpr uint8_t kGeneralizedTime = 0x18;
constexpr uint8_t kBoolean = 0x01;
constexpr uint8_t kSequence = 0x30;

// Header at `data` with `available` bytes: returns its length (2 to 6) and
// the tag and content length, or -1. Refused: high tag numbers, indefinite
// length, more than 4 length bytes, non-minimal lengths, lengths of 2^31 or
// more and contents running past `available`.
int32_t ReadHeader(const uint8_t* data, int32_t available, uint8_t* tag, int32_t* length);

// Reads the element at *cursor (bounded by `end`), hands back its tag and
// content and moves the cursor past it.
bool Next(const uint8_t** cursor, const uint8_t* end, uint8_t* tag, const uint8_t** content,
          int32_t* length);

// True when the element at `data` is an OBJECT IDENTIFIER with exactly the
// content `oid`. `consumed` (optional) gets header plus content length.
bool IsOid(const uint8_t* data, int32_t available, const uint8_t* oid, int32_t oidLength,
           int32_t* consumed = nullptr);

// An INTEGER's magnitude: one leading 0x00 of a longer content is dropped,
// the rest copied into `out`. Returns the bytes consumed or -1. Negative or
// non-minimal encodings are not refused: callers judge the value.
int32_t ReadUnsignedInteger(const uint8_t* data, int32_t available, uint8_t* out, int32_t capacity,
                            int32_t* length);

} // namespace ZDer
