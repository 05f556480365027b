// Base64 of RFC 4648 on raw memory; ZBytes::ToBase64 and FromBase64, the
// MIME codecs and the PEM reader are built on these. The encoder writes the
// standard alphabet with "=" padding and no line breaks; the SSSE3 path
// gives the same text. The one decoder reads by the rules of a mode.
#pragma once

#include <cstdint>

// Characters for n input bytes, padding included: (n + 2) / 3 × 4.
inline int64_t ZBase64EncodedLength(int64_t n) {
    return (n + 2) / 3 * 4;
}

// Writes ZBase64EncodedLength(n) characters to out, no terminator.
void ZBase64Encode(const uint8_t* in, int32_t n, char* out);
// The portable encoder alone.
void ZBase64EncodeScalar(const uint8_t* in, int32_t n, char* out);

// Decoding rules, one of the first three, plus the flag if wanted.
enum ZBase64Mode : uint32_t {
    // Either alphabet ("+/" or "-_", mixed too) and white space (tab, LF,
    // CR, space) anywhere; padding optional but exact where present; the
    // spare low bits of the last character are dropped. Anything else fails.
    kZBase64Relaxed = 0,
    // As PEM bodies must be: the standard alphabet only, white space
    // anywhere, whole groups of four with exact padding, and the bits the
    // padding drops zero.
    kZBase64Strict = 1,
    // As mail bodies come: bytes outside both alphabets are skipped, "="
    // counts as a zero digit wherever it stands (a group holding p of them
    // gives 3 - p bytes, at least 1), and a final group of 2 or 3
    // characters gives 1 or 2 bytes less one per "=" (a lone final
    // character is dropped). Fails only for want of room.
    kZBase64Tolerant = 2,
    // On failure the bytes already written are zeroed, and the partial group
    // is wiped in any case: for keys and other secrets.
    kZBase64WipeOnFailure = 0x100,
};

// Most bytes a text of `length` characters can decode to.
inline int64_t ZBase64DecodedRoom(int64_t length) {
    return length / 4 * 3 + (length % 4 == 3 ? 2 : length % 4 == 2 ? 1 : 0);
}

// Decodes text[0, length) into out (capacity bytes) by the rules of `mode`;
// the byte count, or -1 when the text breaks the rules, would need more
// than capacity, or an argument is invalid.
int64_t ZBase64Decode(const char* text, int64_t length, uint8_t* out, int64_t capacity,
                      uint32_t mode);
