// Finding a text in others regardless of letter case: characters compare
// by their simple case folding (ZCaseFold), so "änderung" finds
// "Änderung", "отчёт" finds "ОТЧЁТ" and "k" finds the Kelvin sign. Text
// without case (CJK, digits, punctuation) and bytes that are not well-formed
// UTF-8 compare as the bytes they are. A needle is prepared once and then
// looked for in any number of texts.
#pragma once

#include <cstdint>

#include "ZString.h"

class ZCaselessNeedle {
public:
    ZCaselessNeedle() = default;
    ~ZCaselessNeedle();
    ZCaselessNeedle(const ZCaselessNeedle&) = delete;
    ZCaselessNeedle& operator=(const ZCaselessNeedle&) = delete;

    // The bytes to look for (null or length <= 0: the empty needle, found
    // at 0 everywhere). False without memory: the needle then finds
    // nothing.
    bool Init(const char* needle, int32_t length);
    // The offset in text[0, length) where the first occurrence starts, or
    // -1. A match may differ from the needle in length (the Kelvin sign
    // takes three bytes, "k" one).
    int32_t FindIn(const char* text, int32_t length) const;

private:
    static constexpr int32_t kMaxClass = 3; // ZCaseFold::kMaxSources

    enum class Kind : uint8_t {
        kBytes,  // needle bytes [offset, offset + length) as they are
        kLetter, // an ASCII letter but "k" and "s", either case (folded: lower)
        kCased,  // any character whose folding is `folded`
    };
    struct Unit {
        uint32_t folded;
        int32_t offset;
        int32_t length;
        Kind kind;
        // kCased: the UTF-8 of every character that folds to `folded`
        // (its first bytes in memory order, the rest zero) and its length,
        // compared as bytes rather than decoded and folded again.
        uint8_t memberCount;
        uint8_t memberLength[1 + kMaxClass];
        uint32_t members[1 + kMaxClass];
    };

    void Reset();
    bool Add(const Unit& unit);
    void AddBytes(int32_t offset, int32_t length);
    void AddCased(uint32_t folded);
    void NoteLeads(const Unit& first);
    int32_t NextCandidate(const char* text, int32_t at, int32_t end) const;
    bool MatchesAt(const char* text, int32_t length, int32_t at) const;
    static int32_t MemberAt(const Unit& unit, const char* text, int32_t available);
    bool AsciiMatchesAt(const char* text, int32_t length, int32_t at) const;

    static constexpr int32_t kInlineUnits = 16;
    static constexpr int32_t kMaxLeads = 4;

    ZString m_needle;
    const char* m_bytes = ""; // m_needle's, read on every search
    int32_t m_length = 0;
    Unit m_inline[kInlineUnits];
    Unit* m_units = m_inline;
    int32_t m_count = 0;
    int32_t m_capacity = kInlineUnits;
    int32_t m_minBytes = 0; // the shortest text a match can take
    uint8_t m_leads[kMaxLeads] = {};
    int32_t m_leadCount = 0; // 0 with units: any byte may start a match
    // The second bytes of a first character written in two bytes or more,
    // every way: in Cyrillic or Greek text most characters share a lead
    // byte, but few their second. 0: not looked for by them.
    uint8_t m_seconds[kMaxLeads] = {};
    int32_t m_secondCount = 0;
    bool m_asciiNeedle = true; // ASCII text is then compared byte for byte
    bool m_failed = false;
};
