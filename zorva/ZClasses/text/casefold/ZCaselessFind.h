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
    // No text of textLength bytes can hold a needle of needleLength bytes,
    // known before it is prepared: each of its characters takes at most
    // four bytes, and a match of it at least one.
    static constexpr bool TooLongFor(int64_t needleLength, int64_t textLength) {
        return needleLength > 4 * textLength;
    }
    // The offset in text[0, length) where the first occurrence starts, or
    // -1. A match may differ from the needle in length (the Kelvin sign
    // takes three bytes, "k" one, the long s two, "s" one, capital sharp s
    // three, "ß" two), so a text is refused by its length alone only when
    // it is shorter than the sum, over the needle's characters, of the
    // shortest character folding like each: such a text costs no scan.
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
    void ChooseScan();
    template <typename Next>
    int32_t FindWith(const char* text, int32_t length, int32_t last, Next next) const;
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
    // How the leads are looked for: kLetter and kLetterOr find
    // m_leadLetter in either case (and m_otherLead) in one comparison.
    enum class Scan : uint8_t { kAny, kLetter, kLetterOr, kTwo, kBytes };
    Scan m_scan = Scan::kAny;
    uint8_t m_leadLetter = 0;
    uint8_t m_otherLead = 0;
    // The second bytes of a first character written in two bytes or more,
    // every way: in Cyrillic or Greek text most characters share a lead
    // byte, but few their second. 0: not looked for by them.
    uint8_t m_seconds[kMaxLeads] = {};
    int32_t m_secondCount = 0;
    bool m_asciiNeedle = true; // ASCII text is then compared byte for byte
    bool m_failed = false;
};
