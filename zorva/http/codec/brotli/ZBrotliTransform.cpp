// The 121 word transforms of the static dictionary.
#include "ZBrotliInternal.h"

namespace {

// Turns a dictionary word into output bytes by writing a prefix, the word cut short or
// upper-cased, and a suffix. ZBrotliTransformWord finds the three parts in kTransforms by id and
// changes case only in the copy at dst, so the dictionary word stays as it was. One type byte
// holds both the kind of change and its count: 0 to 9 cut the end, 10 and 11 change case, 12 to 20
// cut the start. The caller passes an id below kZBrotliTransforms and a dst with room for the
// whole result.
enum : uint8_t {
    kIdentity = 0, // 1..9: drop that many bytes from the end
    kUpperFirst = 10,
    kUpperAll = 11,
    kOmitFirst1 = 12, // ..20: drop 1..9 bytes from the start
};

// The count is the type itself, so OmitLast(3) is 3, and 0 would be the same as kIdentity.
constexpr uint8_t OmitLast(int n) {
    return uint8_t(n);
}
// Maps 1 to 9 onto 12 to 20; ZBrotliTransformWord reverses this to get the count back.
constexpr uint8_t OmitFirst(int n) {
    return uint8_t(kOmitFirst1 + n - 1);
}

// Prefix and suffix are measured with strlen, so neither can contain a zero byte.
struct Transform {
    const char* prefix;
    uint8_t type;
    const char* suffix;
};

// The row number is the transform id used by the stream, so rows must keep their order: moving one
// changes the meaning of every id in between. Id 5, for example, adds " the " after the word.
const Transform kTransforms[kZBrotliTransforms] = {
    {"", kIdentity, ""},          {"", kIdentity, " "},
    {" ", kIdentity, " "},        {"", OmitFirst(1), ""},
    {"", kUpperFirst, " "},       {"", kIdentity, " the "},
    {" ", kIdentity, ""},         {"s ", kIdentity, " "},
    {"", kIdentity, " of "},      {"", kUpperFirst, ""},
    {"", kIdentity, " and "},     {"", OmitFirst(2), ""},
    {"", OmitLast(1), ""},        {", ", kIdentity, " "},
    {"", kIdentity, ", "},        {" ", kUpperFirst, " "},
    {"", kIdentity, " in "},      {"", kIdentity, " to "},
    {"e ", kIdentity, " "},       {"", kIdentity, "\""},
    {"", kIdentity, "."},         {"", kIdentity, "\">"},
    {"", kIdentity, "\n"},        {"", OmitLast(3), ""},
    {"", kIdentity, "]"},         {"", kIdentity, " for "},
    {"", OmitFirst(3), ""},       {"", OmitLast(2), ""},
    {"", kIdentity, " a "},       {"", kIdentity, " that "},
    {" ", kUpperFirst, ""},       {"", kIdentity, ". "},
    {".", kIdentity, ""},         {" ", kIdentity, ", "},
    {"", OmitFirst(4), ""},       {"", kIdentity, " with "},
    {"", kIdentity, "'"},         {"", kIdentity, " from "},
    {"", kIdentity, " by "},      {"", OmitFirst(5), ""},
    {"", OmitFirst(6), ""},       {" the ", kIdentity, ""},
    {"", OmitLast(4), ""},        {"", kIdentity, ". The "},
    {"", kUpperAll, ""},          {"", kIdentity, " on "},
    {"", kIdentity, " as "},      {"", kIdentity, " is "},
    {"", OmitLast(7), ""},        {"", OmitLast(1), "ing "},
    {"", kIdentity, "\n\t"},      {"", kIdentity, ":"},
    {" ", kIdentity, ". "},       {"", kIdentity, "ed "},
    {"", OmitFirst(9), ""},       {"", OmitFirst(7), ""},
    {"", OmitLast(6), ""},        {"", kIdentity, "("},
    {"", kUpperFirst, ", "},      {"", OmitLast(8), ""},
    {"", kIdentity, " at "},      {"", kIdentity, "ly "},
    {" the ", kIdentity, " of "}, {"", OmitLast(5), ""},
    {"", OmitLast(9), ""},        {" ", kUpperFirst, ", "},
    {"", kUpperFirst, "\""},      {".", kIdentity, "("},
    {"", kUpperAll, " "},         {"", kUpperFirst, "\">"},
    {"", kIdentity, "=\""},       {" ", kIdentity, "."},
    {".com/", kIdentity, ""},     {" the ", kIdentity, " of the "},
    {"", kUpperFirst, "'"},       {"", kIdentity, ". This "},
    {"", kIdentity, ","},         {".", kIdentity, " "},
    {"", kUpperFirst, "("},       {"", kUpperFirst, "."},
    {"", kIdentity, " not "},     {" ", kIdentity, "=\""},
    {"", kIdentity, "er "},       {" ", kUpperAll, " "},
    {"", kIdentity, "al "},       {" ", kUpperAll, ""},
    {"", kIdentity, "='"},        {"", kUpperAll, "\""},
    {"", kUpperFirst, ". "},      {" ", kIdentity, "("},
    {"", kIdentity, "ful "},      {" ", kUpperFirst, ". "},
    {"", kIdentity, "ive "},      {"", kIdentity, "less "},
    {"", kUpperAll, "'"},         {"", kIdentity, "est "},
    {" ", kUpperFirst, "."},      {"", kUpperAll, "\">"},
    {" ", kIdentity, "='"},       {"", kUpperFirst, ","},
    {"", kIdentity, "ize "},      {"", kUpperAll, "."},
    {"\xc2\xa0", kIdentity, ""},  {" ", kIdentity, ","},
    {"", kUpperFirst, "=\""},     {"", kUpperAll, "=\""},
    {"", kIdentity, "ous "},      {"", kUpperAll, ", "},
    {"", kUpperFirst, "='"},      {" ", kUpperFirst, ","},
    {" ", kUpperAll, "=\""},      {" ", kUpperAll, ", "},
    {"", kUpperAll, ","},         {"", kUpperAll, "("},
    {"", kUpperAll, ". "},        {" ", kUpperAll, "."},
    {"", kUpperAll, "='"},        {" ", kUpperAll, ". "},
    {" ", kUpperFirst, "=\""},    {" ", kUpperAll, "='"},
    {" ", kUpperFirst, "='"},
};

// Upper-cases the character at p (n bytes left in the word); returns its size.
int32_t UpperOne(uint8_t* p, int32_t n) {
    // Bytes below 0xc0 count as one character, and of these only a to z change.
    if (p[0] < 0xc0) {
        if (p[0] >= 'a' && p[0] <= 'z') p[0] ^= 0x20;
        return 1;
    }
    if (p[0] < 0xe0) {
        // Flips one bit of the second byte: 0xc3 0xa9 (é) becomes 0xc3 0x89 (É). The test keeps
        // the write inside the word when it ends after the lead byte.
        if (n > 1) p[1] ^= 0x20;
        return 2;
    }
    // All lead bytes from 0xe0 up are handled as three bytes long. The flip is a fixed rule of the
    // format, not true upper-casing.
    if (n > 2) p[2] ^= 5;
    return 3;
}

// Copies without the terminating zero and returns the byte count, which the caller adds to its
// position.
int32_t Append(uint8_t* dst, const char* s) {
    int32_t n = int32_t(strlen(s));
    memcpy(dst, s, size_t(n));
    return n;
}

} // namespace

// Id 49 on the word "make" has type 1 and suffix "ing ": keep is 3, so "mak" and "ing " are
// written and 7 is returned.
int32_t ZBrotliTransformWord(uint8_t* dst, const uint8_t* word, int32_t length, int32_t id) {
    const Transform& t = kTransforms[id];
    int32_t at = Append(dst, t.prefix);
    int32_t skip = 0, keep = length;
    // A cut longer than the word leaves nothing of it, and the output is then just prefix and
    // suffix.
    if (t.type <= 9)
        keep = length > t.type ? length - t.type : 0;
    else if (t.type >= kOmitFirst1)
        skip = t.type - kOmitFirst1 + 1 < length ? t.type - kOmitFirst1 + 1 : length;
    // Skip is capped at the length, so this can't go below 0: dropping 9 bytes from a 4-byte word
    // gives skip 4 and keep 0.
    keep -= skip;
    memcpy(dst + at, word + skip, size_t(keep));
    uint8_t* w = dst + at;
    // An empty word has no first byte to look at.
    if (t.type == kUpperFirst && keep > 0) {
        UpperOne(w, keep);
    } else if (t.type == kUpperAll) {
        // The size returned may pass the end if the last character is cut off; the loop then
        // simply stops, and at still advances by keep.
        for (int32_t i = 0; i < keep;)
            i += UpperOne(w + i, keep - i);
    }
    at += keep;
    return at + Append(dst + at, t.suffix);
}
