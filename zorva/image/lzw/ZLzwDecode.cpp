#include "ZLzw.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr int32_t kMaxWidth = 12;
constexpr int64_t kMaxOutput = 0x7fffffff;

int64_t InitialCapacity(int32_t length, int64_t limit) {
    int64_t capacity = length < 128           ? 1024
                       : length >= 0x10000000 ? kMaxOutput
                                              : 8 * int64_t(length);
    return limit > 0 && limit < capacity ? limit : capacity;
}

bool Grow(ZLzwStringTable* t, int64_t need) {
    int64_t capacity = t->capacity * 2 > need ? t->capacity * 2 : need;
    if (t->limit > 0 && capacity > t->limit) capacity = t->limit;
    if (capacity > kMaxOutput) capacity = kMaxOutput;
    if (capacity < need || !t->out.Resize(int32_t(capacity))) return false;
    t->capacity = capacity;
    return true;
}

// Bit readers: `Next` gives the next code of `width` bits, or -1 at the
// end. Away from the end they refill whole 64-bit words.
struct LsbReader {
    const uint8_t* p;
    const uint8_t* end;
    uint64_t bits = 0;
    int32_t count = 0;
    int32_t Next(int32_t width) {
        if (count < width) {
            if (end - p >= 8) {
                uint64_t word;
                memcpy(&word, p, 8);
                bits |= word << count;
                p += (63 - count) >> 3;
                count |= 56;
            } else {
                while (count < width) {
                    if (p == end) return -1;
                    bits |= uint64_t(*p++) << count;
                    count += 8;
                }
            }
        }
        int32_t code = int32_t(bits & ((1u << width) - 1));
        bits >>= width;
        count -= width;
        return code;
    }
};

struct MsbReader {
    const uint8_t* p;
    const uint8_t* end;
    uint64_t bits = 0;
    int32_t count = 0;
    int32_t Next(int32_t width) {
        while (count < width) {
            if (p == end) return -1;
            bits = bits << 8 | *p++;
            count += 8;
        }
        count -= width;
        return int32_t(bits >> count & ((1u << width) - 1));
    }
};

struct Variant {
    int32_t rootCount;
    int32_t initialWidth;
    int32_t earlyChange; // 1: widen one code before the table fills the width
};

void ResetTable(ZLzwStringTable* t) {
    for (int32_t i = 0; i < kZLzwMaxCodes; i++) {
        t->prefix[i] = 0xFFFF;
        t->suffix[i] = uint8_t(i);
        t->length[i] = 1;
    }
}

// Entry `next` = the string of `previous` plus one byte.
inline void AddEntry(ZLzwStringTable* t, int32_t next, int32_t previous, uint8_t last) {
    t->prefix[next] = uint16_t(previous);
    t->length[next] = uint16_t(t->length[previous] + 1);
    t->suffix[next] = last;
}

// Ends at the End code, at the end of the data, or once `stop` bytes are
// out: what follows the last wanted byte is not read.
template <class Reader>
bool Run(ZLzwStringTable* t, Reader in, Variant v, int64_t stop) {
    const int32_t clear = v.rootCount, end = v.rootCount + 1, firstFree = v.rootCount + 2;
    int32_t width = v.initialWidth, next = firstFree, previous = -1;
    for (;;) {
        int32_t code = in.Next(width);
        if (code < 0 || code == end) return true;
        if (code == clear) {
            width = v.initialWidth;
            next = firstFree;
            previous = -1;
            continue;
        }
        if (code > next || (code == next && previous < 0)) return false;
        int64_t at = t->written;
        bool add = previous >= 0 && next < kZLzwMaxCodes;
        // A code equal to the next free one names the entry being defined:
        // the previous string plus that string's own first byte.
        if (code == next) AddEntry(t, next, previous, t->out.Data()[at - t->length[previous]]);
        if (!ZLzwEmitString(t, code)) return false;
        if (t->written >= stop) return true;
        if (add) {
            if (code != next) AddEntry(t, next, previous, t->out.Data()[at]);
            next++;
            if (next == (1 << width) - v.earlyChange && width < kMaxWidth) width++;
        }
        previous = code;
    }
}

template <class Reader>
ZBytes Decode(const uint8_t* data, int32_t length, int64_t limit, int64_t enough, Variant v) {
    if (!data || length <= 0 || limit < 0) return {};
    ZLzwStringTable t;
    ResetTable(&t);
    t.written = 0;
    t.limit = limit;
    t.capacity = InitialCapacity(length, limit);
    t.out = ZBytes::WithSize(int32_t(t.capacity), false);
    int64_t stop = enough > 0 ? enough : INT64_MAX;
    if (t.out.Size() != t.capacity || !Run(&t, Reader{data, data + length}, v, stop)) return {};
    t.out.Truncate(uint32_t(t.written));
    return static_cast<ZBytes&&>(t.out);
}

} // namespace

// Entries are only ever made from a previous string plus one byte, so a
// code's chain holds exactly its length links and ends at a root.
bool ZLzwEmitString(ZLzwStringTable* t, int32_t code) {
    if (code < 0 || code >= kZLzwMaxCodes) return false;
    int64_t length = t->length[code];
    int64_t need = t->written + length;
    if (t->limit > 0 && need > t->limit) return false;
    if (need > t->capacity && !Grow(t, need)) return false;
    uint8_t* out = t->out.WritableData() + t->written;
    for (int64_t i = length - 1; i > 0; i--) {
        out[i] = t->suffix[code];
        code = t->prefix[code];
    }
    out[0] = t->suffix[code];
    t->written = need;
    return true;
}

ZBytes ZLzwDecodeGif(const uint8_t* data, int32_t length, int32_t minCodeSize, int64_t limit,
                     int64_t enough) {
    if (minCodeSize < 2 || minCodeSize > 8) return {};
    return Decode<LsbReader>(data, length, limit, enough,
                             Variant{1 << minCodeSize, minCodeSize + 1, 0});
}

ZBytes ZLzwDecodeTiff(const uint8_t* data, int32_t length, int64_t limit) {
    return Decode<MsbReader>(data, length, limit, 0, Variant{256, 9, 1});
}
