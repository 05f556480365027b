#include "ZCaselessFind.h"

#include <bit>
#include <cstring>

#include "ZAlloc.h"
#include "ZAscii.h"
#include "ZCaseFold.h"
#include "ZUtf.h"

namespace {

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;

// The bytes of v equal to b, flagged in their high bit; the lowest flagged
// byte is always a true one.
inline uint64_t Equal(uint64_t v, uint64_t bb) {
    uint64_t x = v ^ bb;
    return (x - kOnes) & ~x & kHighs;
}

// The first position in [at, end) whose byte `one` accepts, or -1, eight
// bytes at a time: `hits` flags them in a word as Equal does. The last
// piece shorter than a word is one word too, ending at `end` (the bytes
// before `at` in it masked off), not a byte loop: texts are mostly short.
template <typename Hits, typename One>
inline int32_t Scan(const char* text, int32_t at, int32_t end, Hits hits, One one) {
    for (; at + 8 <= end; at += 8) {
        uint64_t v;
        memcpy(&v, text + at, 8);
        if (uint64_t h = hits(v)) return at + __builtin_ctzll(h) / 8;
    }
    if (at < end && end >= 8) {
        uint64_t v;
        memcpy(&v, text + end - 8, 8);
        // A masked-off byte that is a hit may flag the one above it
        // falsely, so the bytes from the lowest flag on are looked at one
        // by one; none flagged is none there.
        uint64_t h = hits(v) & (~0ull << (8 * (at - (end - 8))));
        if (!h) return -1;
        at = end - 8 + __builtin_ctzll(h) / 8;
    }
    for (; at < end; at++)
        if (one(uint8_t(text[at]))) return at;
    return -1;
}

// The first position in [at, end) holding either byte, or -1.
inline int32_t NextEither(const char* text, int32_t at, int32_t end, uint8_t a, uint8_t b) {
    uint64_t aa = a * kOnes, bb = b * kOnes;
    return Scan(
        text, at, end, [=](uint64_t v) { return Equal(v, aa) | Equal(v, bb); },
        [=](uint8_t c) { return c == a || c == b; });
}

// The same for one to four bytes.
int32_t NextOf(const char* text, int32_t at, int32_t end, const uint8_t* bytes, int32_t count) {
    if (count == 1) {
        const void* hit = at < end ? memchr(text + at, bytes[0], size_t(end - at)) : nullptr;
        return hit ? int32_t(static_cast<const char*>(hit) - text) : -1;
    }
    if (count == 2) return NextEither(text, at, end, bytes[0], bytes[1]);
    uint64_t wanted[4];
    for (int32_t i = 0; i < 4; i++)
        wanted[i] = bytes[i < count ? i : 0] * kOnes;
    return Scan(
        text, at, end,
        [&](uint64_t v) {
            return Equal(v, wanted[0]) | Equal(v, wanted[1]) | Equal(v, wanted[2]) |
                   Equal(v, wanted[3]);
        },
        [&](uint8_t c) {
            for (int32_t i = 0; i < count; i++)
                if (c == bytes[i]) return true;
            return false;
        });
}

// The first position in [at, end) holding the ASCII letter `lower` in
// either case: a byte ORed with 0x20 equals a lower-case letter only when
// it is that letter or its capital, so one comparison finds both.
inline int32_t NextLetter(const char* text, int32_t at, int32_t end, uint8_t lower) {
    uint64_t ll = lower * kOnes;
    return Scan(
        text, at, end, [=](uint64_t v) { return Equal(v | 0x2020202020202020ull, ll); },
        [=](uint8_t c) { return (c | 0x20) == lower; });
}

// The same, or the byte b: "s" with the lead byte of the long s, "k" with
// that of the Kelvin sign, at the cost of two comparisons, not four.
inline int32_t NextLetterOr(const char* text, int32_t at, int32_t end, uint8_t lower, uint8_t b) {
    uint64_t ll = lower * kOnes, bb = b * kOnes;
    return Scan(
        text, at, end,
        [=](uint64_t v) { return Equal(v | 0x2020202020202020ull, ll) | Equal(v, bb); },
        [=](uint8_t c) { return (c | 0x20) == lower || c == b; });
}

struct Bytes4 {
    uint8_t b[4];
};

// Masks of a four-byte load keeping its first n bytes in memory order.
constexpr uint32_t kMasks[5] = {
    0,
    std::bit_cast<uint32_t>(Bytes4{{0xff, 0, 0, 0}}),
    std::bit_cast<uint32_t>(Bytes4{{0xff, 0xff, 0, 0}}),
    std::bit_cast<uint32_t>(Bytes4{{0xff, 0xff, 0xff, 0}}),
    0xffffffffu,
};

bool IsFoldingLetter(char c) {
    // "k" and "s" also fold from outside ASCII (the Kelvin sign, long s).
    char lower = ZAscii::Lower(c);
    return ZAscii::IsLetter(c) && lower != 'k' && lower != 's';
}

} // namespace

ZCaselessNeedle::~ZCaselessNeedle() {
    Reset();
}

void ZCaselessNeedle::Reset() {
    if (m_units != m_inline) ZFree(m_units);
    m_units = m_inline;
    m_capacity = kInlineUnits;
    m_count = 0;
    m_bytes = "";
    m_length = 0;
    m_minBytes = 0;
    m_leadCount = 0;
    m_scan = Scan::kAny;
    m_leadLetter = 0;
    m_otherLead = 0;
    m_secondCount = 0;
    m_asciiNeedle = true;
    m_failed = false;
}

bool ZCaselessNeedle::Add(const Unit& unit) {
    if (m_count == m_capacity) {
        int32_t capacity = m_capacity * 2;
        auto* grown = static_cast<Unit*>(ZMalloc(sizeof(Unit) * uint64_t(capacity)));
        if (!grown) return false;
        memcpy(grown, m_units, sizeof(Unit) * size_t(m_count));
        if (m_units != m_inline) ZFree(m_units);
        m_units = grown;
        m_capacity = capacity;
    }
    m_units[m_count++] = unit;
    return true;
}

// Bytes that compare as they are join the run before them.
void ZCaselessNeedle::AddBytes(int32_t offset, int32_t length) {
    m_minBytes += length;
    if (m_count > 0) {
        Unit& last = m_units[m_count - 1];
        if (last.kind == Kind::kBytes && last.offset + last.length == offset) {
            last.length += length;
            return;
        }
    }
    m_failed |= !Add({0, offset, length, Kind::kBytes, 0, {}, {}});
}

void ZCaselessNeedle::AddCased(uint32_t folded) {
    static_assert(kMaxClass == ZCaseFold::kMaxSources);
    uint32_t members[1 + ZCaseFold::kMaxSources] = {folded};
    int32_t n = 1 + ZCaseFold::Sources(folded, members + 1);
    Unit unit = {folded, 0, 0, Kind::kCased, 0, {}, {}};
    int32_t shortest = 4;
    for (int32_t i = 0; i < n; i++) {
        char bytes[4] = {};
        int32_t length = ZUtf::EncodeCodePoint(members[i], bytes);
        if (length <= 0) continue;
        memcpy(&unit.members[unit.memberCount], bytes, 4);
        unit.memberLength[unit.memberCount++] = uint8_t(length);
        if (length < shortest) shortest = length;
    }
    m_minBytes += shortest;
    m_failed |= !Add(unit);
}

bool ZCaselessNeedle::Init(const char* needle, int32_t length) {
    Reset();
    if (!needle || length <= 0) {
        m_needle.Reset();
        return true;
    }
    m_needle = ZString::FromData(needle, length);
    m_bytes = m_needle.CStr();
    m_length = m_needle.Length();
    const char* p = m_bytes;
    for (int32_t at = 0; at < length && !m_failed;) {
        char c = p[at];
        if (uint8_t(c) < 0x80) {
            if (IsFoldingLetter(c)) {
                m_minBytes++;
                m_failed |= !Add({uint32_t(ZAscii::Lower(c)), 0, 1, Kind::kLetter, 0, {}, {}});
            } else if (ZAscii::IsLetter(c))
                AddCased(uint32_t(ZAscii::Lower(c)));
            else
                AddBytes(at, 1);
            at++;
            continue;
        }
        m_asciiNeedle = false;
        uint32_t cp = 0;
        int32_t n = ZUtf::DecodeStrict(p + at, length - at, &cp);
        if (n == 0) { // not UTF-8: the byte itself
            AddBytes(at, 1);
            at++;
            continue;
        }
        uint32_t folded = ZCaseFold::Simple(cp), sources[ZCaseFold::kMaxSources];
        if (folded == cp && ZCaseFold::Sources(cp, sources) == 0)
            AddBytes(at, n); // no case
        else
            AddCased(folded);
        at += n;
    }
    if (m_failed) return false; // FindIn then finds nothing
    if (m_count > 0) NoteLeads(m_units[0]);
    return true;
}

// The first bytes a match can start with: too many, and every byte is a
// candidate.
void ZCaselessNeedle::NoteLeads(const Unit& first) {
    auto note = [this](uint8_t b) {
        for (int32_t i = 0; i < m_leadCount; i++)
            if (m_leads[i] == b) return;
        if (m_leadCount < kMaxLeads) m_leads[m_leadCount] = b;
        m_leadCount++;
    };
    if (first.kind == Kind::kBytes) {
        note(uint8_t(m_bytes[first.offset]));
    } else if (first.kind == Kind::kLetter) {
        note(uint8_t(first.folded));
        note(uint8_t(ZAscii::Upper(char(first.folded))));
    } else {
        // Latin letters past ASCII are rare in their texts, and so is their
        // lead byte; from Greek on, a script's letters share a few.
        uint8_t folded[4];
        memcpy(folded, &first.members[0], 4);
        bool wide = folded[0] >= 0xCD;
        for (int32_t i = 0; i < first.memberCount; i++) {
            uint8_t bytes[4];
            memcpy(bytes, &first.members[i], 4);
            note(bytes[0]);
            wide &= first.memberLength[i] >= 2;
        }
        for (int32_t i = 0; wide && i < first.memberCount; i++) {
            uint8_t bytes[4];
            memcpy(bytes, &first.members[i], 4);
            uint8_t second = bytes[1];
            bool known = false;
            for (int32_t k = 0; k < m_secondCount; k++)
                known |= m_seconds[k] == second;
            if (!known && m_secondCount < kMaxLeads) m_seconds[m_secondCount++] = second;
        }
    }
    if (m_leadCount > kMaxLeads) m_leadCount = 0;
    ChooseScan();
}

// An ASCII letter among the leads in both its cases is looked for with one
// comparison: "s" with the long s's lead costs what "a" and "A" did.
void ZCaselessNeedle::ChooseScan() {
    m_scan = m_leadCount == 0 ? Scan::kAny : m_leadCount == 2 ? Scan::kTwo : Scan::kBytes;
    uint8_t letter = 0, other = 0;
    int32_t others = 0;
    for (int32_t i = 0; i < m_leadCount; i++) {
        uint8_t b = m_leads[i];
        bool paired = false;
        for (int32_t k = 0; k < m_leadCount && ZAscii::IsLetter(char(b)); k++)
            paired |= m_leads[k] == (b ^ 0x20);
        if (paired) {
            letter = b | 0x20;
        } else {
            other = b;
            others++;
        }
    }
    if (letter == 0 || others > 1) return;
    m_leadLetter = letter;
    m_otherLead = other;
    m_scan = others == 0 ? Scan::kLetter : Scan::kLetterOr;
}

bool ZCaselessNeedle::MatchesAt(const char* text, int32_t length, int32_t at) const {
    const char* needle = m_bytes;
    for (int32_t i = 0; i < m_count; i++) {
        const Unit& u = m_units[i];
        if (u.kind == Kind::kBytes) {
            if (length - at < u.length || memcmp(text + at, needle + u.offset, size_t(u.length)))
                return false;
            at += u.length;
            continue;
        }
        if (at >= length) return false;
        uint8_t b = uint8_t(text[at]);
        if (u.kind == Kind::kLetter) {
            if ((b | 0x20) != u.folded) return false;
            at++;
            continue;
        }
        if (b < 0x80) { // "k" and "s" of ASCII text
            if (uint8_t(ZAscii::Lower(char(b))) != u.folded) return false;
            at++;
            continue;
        }
        int32_t n = MemberAt(u, text + at, length - at);
        if (n == 0) return false;
        at += n;
    }
    return true;
}

// The length of the member of the unit's case class that the text starts
// with, 0 for none (UTF-8 is prefix-free: at most one can).
int32_t ZCaselessNeedle::MemberAt(const Unit& u, const char* text, int32_t available) {
    uint32_t v = 0;
    if (available >= 4)
        memcpy(&v, text, 4); // a load, not a call
    else
        for (int32_t i = 0; i < available; i++)
            reinterpret_cast<char*>(&v)[i] = text[i];
    for (int32_t i = 0; i < u.memberCount; i++) {
        int32_t n = u.memberLength[i];
        if (n <= available && (v & kMasks[n]) == u.members[i]) return n;
    }
    return 0;
}

// An ASCII needle meets ASCII text byte for byte, letters folded; where a
// byte past ASCII differs (a Kelvin sign for "k", a long s for "s"), the
// characters are compared.
bool ZCaselessNeedle::AsciiMatchesAt(const char* text, int32_t length, int32_t at) const {
    // An ASCII candidate byte is the needle's first in one case or the other.
    if (uint8_t(text[at]) >= 0x80) return MatchesAt(text, length, at);
    for (int32_t i = 1; i < m_length; i++) {
        char b = text[at + i];
        if (ZAscii::Lower(b) != ZAscii::Lower(m_bytes[i]))
            return uint8_t(b) >= 0x80 && MatchesAt(text, length, at);
    }
    return true;
}

// The search with the scan for leads chosen once per text, not once per
// candidate: texts are mostly short, so what a call costs counts.
template <typename Next>
int32_t ZCaselessNeedle::FindWith(const char* text, int32_t length, int32_t last, Next next) const {
    if (m_asciiNeedle) { // a match takes at least the needle's bytes
        for (int32_t at = 0; at < last; at++) {
            at = next(at);
            if (at < 0) return -1;
            if (AsciiMatchesAt(text, length, at)) return at;
        }
        return -1;
    }
    const Unit& first = m_units[0];
    bool cased = first.kind == Kind::kCased;
    for (int32_t at = 0; at < last; at++) {
        at = next(at);
        if (at < 0) return -1;
        if (cased && uint8_t(text[at]) >= 0x80 && MemberAt(first, text + at, length - at) == 0)
            continue;
        if (MatchesAt(text, length, at)) return at;
    }
    return -1;
}

int32_t ZCaselessNeedle::FindIn(const char* text, int32_t length) const {
    if (m_failed) return -1;
    if (m_count == 0) return 0;
    // Shorter than any match: the text's length is all that is looked at.
    int32_t last = length - m_minBytes + 1;
    if (last <= 0) return -1;
    // In Cyrillic or Greek text most characters share the first letter's
    // lead byte: its class is tested here before the whole needle is.
    const Unit& first = m_units[0];
    if (!m_asciiNeedle && first.kind == Kind::kCased && m_secondCount > 0) {
        // A match at s has one of the second bytes at s + 1.
        for (int32_t at = 1; at <= last; at++) {
            at = NextOf(text, at, last + 1 < length ? last + 1 : length, m_seconds, m_secondCount);
            if (at < 0) return -1;
            if (MemberAt(first, text + at - 1, length - at + 1) && MatchesAt(text, length, at - 1))
                return at - 1;
        }
        return -1;
    }
    uint8_t letter = m_leadLetter, other = m_otherLead;
    switch (m_scan) {
    case Scan::kLetter:
        return FindWith(text, length, last,
                        [=](int32_t at) { return NextLetter(text, at, last, letter); });
    case Scan::kLetterOr:
        return FindWith(text, length, last,
                        [=](int32_t at) { return NextLetterOr(text, at, last, letter, other); });
    case Scan::kTwo:
        return FindWith(text, length, last, [=, this](int32_t at) {
            return NextEither(text, at, last, m_leads[0], m_leads[1]);
        });
    case Scan::kBytes:
        return FindWith(text, length, last, [=, this](int32_t at) {
            return NextOf(text, at, last, m_leads, m_leadCount);
        });
    case Scan::kAny:
        break;
    }
    return FindWith(text, length, last, [](int32_t at) { return at; });
}
