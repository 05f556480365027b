// TZif files (RFC 8536), as the zone database keeps them.
#include "ZTimeZone.h"

namespace {

constexpr int64_t kHeaderBytes = 44;
// More than the database's largest zone holds many times over.
constexpr uint32_t kMaxCount = 1 << 16;

uint32_t Big32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

int64_t BigTime(const uint8_t* p, int32_t width) {
    if (width == 4) return int32_t(Big32(p));
    return int64_t(uint64_t(Big32(p)) << 32 | Big32(p + 4));
}

struct Header {
    int32_t version; // 1 for the first version
    uint32_t isUtCount, isStdCount, leapCount, timeCount, typeCount, charCount;

    // Bytes of the data block after the header, with times of `width` bytes.
    int64_t BlockBytes(int32_t width) const {
        return int64_t(timeCount) * (width + 1) + int64_t(typeCount) * 6 + charCount +
               int64_t(leapCount) * (width + 4) + isStdCount + isUtCount;
    }
};

bool ReadHeader(const uint8_t* data, int64_t size, int64_t at, Header* h) {
    if (size - at < kHeaderBytes || data[at] != 'T' || data[at + 1] != 'Z' || data[at + 2] != 'i' ||
        data[at + 3] != 'f')
        return false;
    uint8_t v = data[at + 4];
    if (v != 0 && (v < '2' || v > '9')) return false;
    h->version = v == 0 ? 1 : v - '0';
    const uint8_t* c = data + at + 20;
    uint32_t counts[6];
    for (int32_t i = 0; i < 6; i++) {
        counts[i] = Big32(c + 4 * i);
        if (counts[i] > kMaxCount) return false;
    }
    h->isUtCount = counts[0];
    h->isStdCount = counts[1];
    h->leapCount = counts[2];
    h->timeCount = counts[3];
    h->typeCount = counts[4];
    h->charCount = counts[5];
    return h->typeCount > 0;
}

// The footer of version 2 and later: the rule between two newlines. An
// empty one leaves the last table entry in force; a missing one is a file
// cut short.
bool ReadFooter(const uint8_t* p, int64_t size, ZZoneRule* rule, bool* has) {
    *has = false;
    if (size <= 0 || p[0] != '\n') return false;
    int64_t end = 1;
    while (end < size && p[end] != '\n')
        end++;
    if (end == size || end - 1 > 255) return false;
    if (end == 1) return true;
    *has = rule->Parse(reinterpret_cast<const char*>(p + 1), int32_t(end - 1));
    return *has;
}

} // namespace

bool ZTimeZone::ReadTzif(const uint8_t* data, int64_t size) {
    Clear();
    if (!data || size <= 0) return false;
    Header h;
    if (!ReadHeader(data, size, 0, &h)) return false;
    int64_t at = kHeaderBytes;
    int32_t width = 4;
    if (h.version >= 2) { // the 32-bit block only stands in for older readers
        at += h.BlockBytes(4);
        if (!ReadHeader(data, size, at, &h)) return false;
        at += kHeaderBytes;
        width = 8;
    }
    int64_t blockEnd = at + h.BlockBytes(width);
    if (blockEnd > size) return false;
    const uint8_t* times = data + at;
    const uint8_t* kinds = times + int64_t(h.timeCount) * width;
    const uint8_t* types = kinds + h.timeCount;
    for (uint32_t i = 0; i < h.typeCount; i++) {
        int32_t offset = int32_t(Big32(types + 6 * i));
        if (offset > kMaxOffset || offset < -kMaxOffset) return false;
    }
    for (uint32_t i = 0; i < h.timeCount; i++)
        if (kinds[i] >= h.typeCount) return false;
    ZZoneRule rule;
    bool hasRule = false;
    if (h.version >= 2 && !ReadFooter(data + blockEnd, size - blockEnd, &rule, &hasRule))
        return false;

    // Before the first change: the first standard-time type, as Python's
    // zoneinfo reads it; with no change and no rule, the last type.
    uint32_t before = h.timeCount ? kinds[0] : h.typeCount - 1;
    for (uint32_t i = 0; h.timeCount && i < h.typeCount; i++)
        if (types[6 * i + 4] == 0) {
            before = i;
            break;
        }
    StartTable(int32_t(Big32(types + 6 * before)));
    for (uint32_t i = 0; i < h.timeCount; i++)
        if (!AddChange(BigTime(times + int64_t(i) * width, width),
                       int32_t(Big32(types + 6 * kinds[i])))) {
            Clear();
            return false;
        }
    m_hasRule = hasRule;
    m_rule = rule;
    return true;
}
