// Constant tables of the Brotli format.
#include "ZBrotliInternal.h"

// Holds the constant numbers that turn decoded symbols into lengths and counts, and the tables
// that pick a context from the last two bytes. Base and extra tables come in pairs read with the
// same index: the result is the base plus the value of that many extra bits, as in
// ZBrotliReadBlockCount. The context table is computed at compile time by MakeLookup from two
// byte-class tables and SignedClass. A change to one table of a pair needs the matching change in
// the other.
const uint8_t kZBrotliDictionaryBits[25] = {0, 0, 0, 0, 10, 10, 11, 11, 10, 10, 10, 10, 10,
                                            9, 9, 8, 7, 7,  8,  7,  7,  6,  6,  5,  5};
// From length 4 on, each offset is the previous one plus length << bits: length 4 takes 4 << 10 =
// 4096 bytes, so length 5 starts at 4096.
const uint32_t kZBrotliDictionaryOffset[25] = {
    0,      0,      0,      0,      0,      4096,   9216,   21504,  35840,
    44032,  53248,  63488,  74752,  87040,  93696,  100864, 104704, 106752,
    108928, 113536, 115968, 118528, 119872, 121280, 122016};
// Each range starts where the one before ends: base 6 with 1 extra bit covers 6 and 7, and the
// next base is 8.
const uint32_t kZBrotliInsertBase[24] = {0,   1,   2,   3,   4,    5,    6,    8,
                                         10,  14,  18,  26,  34,   50,   66,   98,
                                         130, 194, 322, 578, 1090, 2114, 6210, 22594};
const uint8_t kZBrotliInsertExtra[24] = {0, 0, 0, 0, 0, 0, 1, 1, 2,  2,  3,  3,
                                         4, 4, 5, 5, 6, 7, 8, 9, 10, 12, 14, 24};
const uint32_t kZBrotliCopyBase[24] = {2,  3,  4,  5,  6,  7,   8,   9,   10,  12,  14,   18,
                                       22, 30, 38, 54, 70, 102, 134, 198, 326, 582, 1094, 2118};
const uint8_t kZBrotliCopyExtra[24] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 2,  2,
                                       3, 3, 4, 4, 5, 5, 6, 7, 8, 9, 10, 24};
const uint32_t kZBrotliBlockCountBase[26] = {1,   5,   9,   13,   17,   25,   33,   41,   49,
                                             65,  81,  97,  113,  145,  177,  209,  241,  305,
                                             369, 497, 753, 1265, 2289, 4337, 8433, 16625};
const uint8_t kZBrotliBlockCountExtra[26] = {2, 2, 2, 2, 3, 3, 3, 3, 4,  4,  4,  4,  5,
                                             5, 5, 5, 6, 6, 7, 8, 9, 10, 11, 12, 13, 24};

namespace {

// UTF-8 mode: class of the last byte (shifted into bits 2-5 for ASCII) and
// of the byte before it.
constexpr uint8_t kUtf8Last[128] = {
    0,  0,  0,  0,  0,  0,  0,  0,  0,  4,  4,  0,  0,  4,  0,  0,  0,  0,  0,  0,  0,  0,
    0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  8,  12, 16, 12, 12, 20, 12, 16, 24, 28, 12, 12,
    32, 12, 36, 12, 44, 44, 44, 44, 44, 44, 44, 44, 44, 44, 32, 32, 24, 40, 28, 12, 12, 48,
    52, 52, 52, 48, 52, 52, 52, 48, 52, 52, 52, 52, 52, 48, 52, 52, 52, 52, 52, 48, 52, 52,
    52, 52, 52, 24, 12, 28, 12, 12, 12, 56, 60, 60, 60, 56, 60, 60, 60, 56, 60, 60, 60, 60,
    60, 56, 60, 60, 60, 60, 60, 56, 60, 60, 60, 60, 60, 24, 12, 28, 12, 0};
// Values 0 to 3 fill the two low bits that kUtf8Last leaves free. With 't' before (3) and 'a' last
// (56) the context is 59.
constexpr uint8_t kUtf8Before[128] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1,
    1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1,
    1, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 1, 1, 1, 1, 0};

// Sorts a byte by its value as a signed number: 1 to 15 is class 1, 240 to 254 (-16 to -2) is
// class 6 and 255 (-1) is class 7. Eight classes fit in 3 bits, so two of them make a 6-bit
// context.
constexpr uint8_t SignedClass(int b) {
    if (b == 0) return 0;
    if (b < 16) return 1;
    if (b < 64) return 2;
    if (b < 128) return 3;
    if (b < 192) return 4;
    if (b < 240) return 5;
    return b < 255 ? 6 : 7;
}

// The second halves of modes 0 and 1 stay zero from the initializer, so those modes depend on the
// last byte alone. All contexts are below 64, the number of map entries per literal block type.
constexpr ZBrotliContextLookupTable MakeLookup() {
    ZBrotliContextLookupTable l{};
    for (int b = 0; b < 256; b++) {
        l.t[0][0][b] = uint8_t(b & 0x3f);
        l.t[1][0][b] = uint8_t(b >> 2);
        l.t[2][0][b] = b < 128 ? kUtf8Last[b] : uint8_t(b < 192 ? (b & 1) : 2 + (b & 1));
        l.t[2][1][b] = b < 128 ? kUtf8Before[b] : uint8_t(b < 224 ? 0 : 2);
        l.t[3][0][b] = uint8_t(SignedClass(b) << 3);
        l.t[3][1][b] = SignedClass(b);
    }
    return l;
}

} // namespace

// constinit makes the build fail if the table can't be computed at compile time, so it is ready
// before any dynamic initializer runs.
constinit const ZBrotliContextLookupTable kZBrotliContextLookup = MakeLookup();
