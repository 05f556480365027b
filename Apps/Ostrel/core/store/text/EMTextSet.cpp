// Open addressing with linear probing over a table at most half full.
#include "EMTextSet.h"

#include "ZAlloc.h"
#include "ZAscii.h"

#include <cstring>
#include <utility>

namespace {

uint64_t Load8(const char* p, bool fold) {
    uint64_t v;
    memcpy(&v, p, 8);
    // Folding A-Z: bit 5 set in each byte from 0x41 to 0x5A. The 7-bit
    // sums cannot carry into the next byte.
    if (fold) {
        uint64_t low = v & 0x7F7F7F7F7F7F7F7Full;
        uint64_t fromA = low + 0x3F3F3F3F3F3F3F3Full; // high bit: byte >= 0x41
        uint64_t pastZ = low + 0x2525252525252525ull; // high bit: byte >= 0x5B
        // ~v drops bytes from 0x80 up, whose low seven bits can look like a letter: 0xC1 would
        // pass for 0x41.
        uint64_t upper = fromA & ~pastZ & ~v & 0x8080808080808080ull;
        // Moves the mark 0x80 down to 0x20, so 0x41 (A) becomes 0x61 (a).
        v |= upper >> 2;
    }
    return v;
}

uint64_t Mix(uint64_t h, uint64_t v) {
    h ^= v;
    h *= 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 29);
}

} // namespace

EMTextSet::~EMTextSet() {
    ZFree(m_slots);
    ZFree(m_texts);
    ZFree(m_lengths);
}

bool EMTextSet::Init(int32_t maxTexts, bool foldCase) {
    m_foldCase = foldCase;
    m_max = maxTexts < 0 ? 0 : maxTexts;
    uint32_t size = 16;
    // Ends at a power of two, so that size - 1 works as a mask, and at least twice the texts: 100
    // texts give 256 slots.
    while (size < uint32_t(m_max) * 2)
        size *= 2;
    m_slots = static_cast<Slot*>(ZMalloc(sizeof(Slot) * uint64_t(size)));
    m_texts = static_cast<const char**>(ZMalloc(sizeof(char*) * (uint64_t(m_max) + 1)));
    m_lengths = static_cast<int32_t*>(ZMalloc(sizeof(int32_t) * (uint64_t(m_max) + 1)));
    if (!m_slots || !m_texts || !m_lengths) {
        m_max = 0;
        return false;
    }
    // All bits set reads as number -1, the mark of a free slot.
    memset(m_slots, 0xFF, sizeof(Slot) * uint64_t(size));
    m_mask = size - 1;
    return true;
}

bool EMTextSet::Reserve(int32_t maxTexts) {
    if (maxTexts <= m_max) return true;
    EMTextSet grown;
    if (!m_slots || maxTexts > kMaxTexts || !grown.Init(maxTexts, m_foldCase)) return false;
    // Added in their order, the texts keep their numbers.
    for (int32_t i = 0; i < m_count; i++)
        grown.Add(m_texts[i], m_lengths[i]);
    // The old arrays now belong to grown, whose destructor frees them.
    Swap(grown);
    return true;
}

void EMTextSet::Swap(EMTextSet& other) {
    std::swap(m_slots, other.m_slots);
    std::swap(m_mask, other.m_mask);
    std::swap(m_texts, other.m_texts);
    std::swap(m_lengths, other.m_lengths);
    std::swap(m_count, other.m_count);
    std::swap(m_max, other.m_max);
    std::swap(m_foldCase, other.m_foldCase);
}

// Folds case just as Same does, so texts that count as equal also hash alike. The length goes into
// the seed because the zero padding of the tail would otherwise make a text and the same text with
// a zero byte added collide.
uint32_t EMTextSet::Hash(const char* text, int32_t length) const {
    uint64_t h = 0x243F6A8885A308D3ull ^ uint64_t(length);
    int32_t i = 0;
    for (; i + 8 <= length; i += 8)
        h = Mix(h, Load8(text + i, m_foldCase));
    if (i < length) {
        char tail[8] = {};
        memcpy(tail, text + i, size_t(length - i));
        h = Mix(h, Load8(tail, m_foldCase));
    }
    // Probe uses the low bits alone, so the high half is mixed into them.
    return uint32_t(h ^ (h >> 32));
}

bool EMTextSet::Same(int32_t number, const char* text, int32_t length) const {
    if (m_lengths[number] != length) return false;
    if (m_foldCase) return ZAscii::EqualNoCase(m_texts[number], text, length);
    return memcmp(m_texts[number], text, size_t(length)) == 0;
}

// Returns the slot of the text, or the free slot where it belongs. The loop ends because at least
// half the slots are free, and a free slot proves absence because texts are never removed. The
// mask wraps the walk: of 16 slots, 15 is followed by 0.
uint32_t EMTextSet::Probe(const char* text, int32_t length, uint32_t hash) const {
    uint32_t at = hash & m_mask;
    while (m_slots[at].number >= 0 &&
           !(m_slots[at].hash == hash && Same(m_slots[at].number, text, length)))
        at = (at + 1) & m_mask;
    return at;
}

int32_t EMTextSet::Add(const char* text, int32_t length) {
    if (!m_slots) return -1;
    uint32_t hash = Hash(text, length);
    uint32_t at = Probe(text, length, hash);
    // Comes before the check for a full set, so a known text still gets its number when there is
    // no room left.
    if (m_slots[at].number >= 0) return m_slots[at].number;
    if (m_count >= m_max) return -1;
    m_texts[m_count] = text;
    m_lengths[m_count] = length;
    m_slots[at] = {hash, m_count};
    return m_count++;
}

int32_t EMTextSet::Find(const char* text, int32_t length) const {
    if (!m_slots) return -1;
    // A free slot holds -1, which is already the answer for a text not found.
    return m_slots[Probe(text, length, Hash(text, length))].number;
}
