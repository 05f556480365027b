/*
 * Finds the first armoured block in a text, checks that its opening and closing labels agree and
 * decodes what lies between them. Decode works with offsets into the text, each search starting
 * where the previous part ended, so it needs no terminating NUL in `text`.
 */
#include "ZPem.h"
#include "ZBase64.h"
#include "ZSecureZero.h"

#include <cstring>

namespace ZPem {
namespace {

const char kBegin[] = "-----BEGIN ";
const char kEnd[] = "-----END ";
const char kDashes[] = "-----";

// Returns the offset of the first match at or after `from`, or -1. The bound i + n <= length keeps
// memcmp inside the text, also when fewer than n characters remain.
int32_t Find(const char* text, int32_t from, int32_t length, const char* what) {
    int32_t n = static_cast<int32_t>(strlen(what));
    for (int32_t i = from; i + n <= length; i++) {
        if (memcmp(text + i, what, n) == 0) return i;
    }
    return -1;
}

} // namespace

bool IsValidLabel(const char* label, int32_t length) {
    if (!label || length < 1 || length > 64) return false;
    for (int32_t i = 0; i < length; i++) {
        if (label[i] < 0x20 || label[i] > 0x7E || label[i] == '-') return false;
    }
    return true;
}

int32_t Decode(const char* text, int32_t length, const char* expectedLabel, uint8_t* out,
               int32_t capacity) {
    if (!text || !out || length < 0 || capacity < 0) return -1;
    int32_t begin = Find(text, 0, length, kBegin);
    if (begin < 0) return -1;
    int32_t labelStart = begin + 11;
    int32_t labelEnd = Find(text, labelStart, length, kDashes);
    if (labelEnd < 0 || labelEnd > length - 5) return -1;
    int32_t labelLength = labelEnd - labelStart;
    if (!IsValidLabel(text + labelStart, labelLength)) return -1;
    // The lengths are compared first, so a label that merely starts with the expected one is
    // refused. Without `expectedLabel` any valid label passes.
    if (expectedLabel && (static_cast<int32_t>(strlen(expectedLabel)) != labelLength ||
                          memcmp(expectedLabel, text + labelStart, labelLength) != 0)) {
        return -1;
    }
    int32_t bodyStart = labelEnd + 5;
    int32_t end = Find(text, bodyStart, length, kEnd);
    if (end < 0) return -1;
    // Key material: a failed decode wipes what it wrote.
    int64_t written = ZBase64Decode(text + bodyStart, end - bodyStart, out, capacity,
                                    kZBase64Strict | kZBase64WipeOnFailure);
    if (written < 0) return -1;
    int32_t closeLabel = end + 9;
    int32_t closeDashes = Find(text, closeLabel, length, kDashes);
    // The next dashes must stand exactly one label length after the END marker, which also
    // guarantees that memcmp has enough text to read.
    if (closeDashes != closeLabel + labelLength ||
        memcmp(text + closeLabel, text + labelStart, labelLength) != 0) {
        // Decoding itself succeeded here, so its wipe on failure did not run and the output has to
        // be cleared by hand.
        ZSecureZero(out, uint64_t(written));
        return -1;
    }
    return int32_t(written);
}

} // namespace ZPem
