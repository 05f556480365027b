// Lossless WebP and "ALPH" chunks: pixel-exact against dwebp over cwebp's
// settings, the committed fixtures, and hand-made streams for the refusals.
#include "ZBitReader.h"
#include "ZImageTestUtil.h"
#include "ZTestSupport.h"
#include "ZVp8lDecoder.h"
#include "ZVp8lDistance.h"
#include "ZVp8lFastReader.h"
#include "ZVp8lPrefixCode.h"
#include "ZWebpCodecs.h"
#include "ZWebpFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>

using namespace zimage;

namespace {

// Least-significant-bit-first writer for hand-made streams.
struct BitWriter {
    std::string bytes;
    int32_t used = 0;
    void Put(uint64_t value, int32_t bits) { // bits <= 64
        for (int32_t i = 0; i < bits; i++) {
            if (used % 8 == 0) bytes.push_back('\0');
            bytes.back() = char(bytes.back() | ((value >> i & 1) << (used % 8)));
            used++;
        }
    }
    // A simple code of one 8-bit symbol.
    void Single(uint32_t symbol) {
        Put(1, 1);
        Put(0, 1);
        Put(1, 1);
        Put(symbol, 8);
    }
};

BitWriter Header(uint32_t w, uint32_t h, uint32_t version = 0) {
    BitWriter b;
    b.Put(0x2f, 8);
    b.Put(w - 1, 14);
    b.Put(h - 1, 14);
    b.Put(0, 1);
    b.Put(version, 3);
    return b;
}

bool Vp8lDecode(const std::string& payload, ZBytes* px, int32_t* w, int32_t* h) {
    return ZVp8lDecode(reinterpret_cast<const uint8_t*>(payload.data()), int32_t(payload.size()),
                       px, w, h);
}

// dwebp's RGBA of a file.
std::string DwebpRgba(const std::string& path) {
    std::string pam = Tool("dwebp -quiet " + path + " -pam -o -");
    size_t at = pam.find("ENDHDR\n");
    return at == std::string::npos ? "" : pam.substr(at + 7);
}

std::string Vp8lDecodeFile(const std::string& file, int32_t* w, int32_t* h) {
    ZWebpFile f;
    if (!f.Parse(reinterpret_cast<const uint8_t*>(file.data()), int32_t(file.size()))) return "";
    ZBytes px;
    if (!f.DecodeRgba(&px, w, h)) return "";
    return String(px);
}

// Our decode of a written file equals dwebp's.
void ExpectSameAsDwebp(const std::string& path) {
    SCOPED_TRACE(path);
    std::ifstream f(path, std::ios::binary);
    std::string file((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    int32_t w = 0, h = 0;
    std::string rgba = Vp8lDecodeFile(file, &w, &h);
    ASSERT_FALSE(rgba.empty());
    EXPECT_TRUE(rgba == DwebpRgba(path));
}

TEST(ZVp8lDecode, CommittedFixturesMatchTheirDigests) {
    std::ifstream in(FixturePath("webp/manifest.txt"));
    std::string name, ref, sha;
    int32_t width, height, checked = 0;
    while (in >> name >> width >> height >> ref >> sha) {
        std::string file = Fixture("webp/" + name);
        bool lossless = file.find("VP8 ") == std::string::npos;
        if (ref != "rgba" || !lossless) continue;
        SCOPED_TRACE(name);
        int32_t w = 0, h = 0;
        std::string rgba = Vp8lDecodeFile(file, &w, &h);
        EXPECT_EQ(w, width);
        EXPECT_EQ(h, height);
        EXPECT_EQ(Sha256Hex(rgba), sha);
        checked++;
    }
    EXPECT_EQ(checked, 4);
}

TEST(ZVp8lDecode, PixelExactAgainstDwebp) {
    // Sources: a noisy photo-like picture, a 3-colour one (palette, packed
    // indexes), a 40-colour one with alpha, and a 1 x 1.
    std::string dir = TempPath("vp8l");
    Tool("mkdir -p " + dir);
    Python("import random\nfrom PIL import Image\nd='" + dir + "'\n" + R"(
r = random.Random(7)
im = Image.new('RGBA', (67, 45))
im.putdata([((x * 7 + r.randrange(30)) % 256, (y * 5 + x) % 256, (x * y) % 256,
             255 if x < 40 else r.randrange(256)) for y in range(45) for x in range(67)])
im.save(d + '/photo.png')
im = Image.new('RGB', (33, 17))
im.putdata([[(250, 0, 0), (0, 90, 0), (1, 2, 3)][(x // 3 + y) % 3] for y in range(17) for x in range(33)])
im.save(d + '/three.png')
im = Image.new('RGBA', (29, 31))
im.putdata([((i * 37) % 256, (i * 11) % 256, 7, (i * 53) % 256) for i in
            [(x * x + y) % 40 for y in range(31) for x in range(29)]])
im.save(d + '/forty.png')
Image.new('RGBA', (1, 1), (9, 8, 7, 6)).save(d + '/one.png')
)");
    for (const char* src : {"photo", "three", "forty", "one"}) {
        for (int32_t z : {0, 3, 6, 9}) {
            std::string out = dir + "/" + src + std::to_string(z) + ".webp";
            Tool("cwebp -quiet -lossless -exact -z " + std::to_string(z) + " " + dir + "/" + src +
                 ".png -o " + out);
            ExpectSameAsDwebp(out);
        }
        // gif2webp's lossless coding of the same picture as a one-frame GIF.
        std::string gif = dir + "/" + src + ".gif", out = dir + "/" + src + "-gif.webp";
        Python("from PIL import Image\nImage.open('" + dir + "/" + src +
               ".png').convert('RGBA').convert('P').save('" + gif + "')");
        Tool("gif2webp -quiet " + gif + " -o " + out);
        ExpectSameAsDwebp(out);
    }
}

TEST(ZVp8lDecode, HandMadeStreams) {
    // 1 x 1, one-symbol codes everywhere: no pixel bits at all.
    BitWriter b = Header(1, 1);
    b.Put(0, 3); // no transform, no cache, no meta codes
    for (uint32_t s : {0x40u, 0x30u, 0x20u, 0x10u, 0u})
        b.Single(s);
    ZBytes px;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(Vp8lDecode(b.bytes, &px, &w, &h));
    EXPECT_EQ(String(px), std::string("\x30\x40\x20\x10", 4));

    struct Refusal {
        const char* what;
        std::string payload;
    };
    std::vector<Refusal> refusals;
    refusals.push_back({"version 1", Header(1, 1, 1).bytes + std::string(8, '\0')});
    for (uint32_t bits : {0u, 12u}) {
        BitWriter c = Header(1, 1);
        c.Put(0, 1);
        c.Put(1, 1);
        c.Put(bits, 4);
        c.Put(0, 32);
        refusals.push_back({"cache bits", c.bytes});
    }
    // The entropy image names group 7 while it has 4 pixels.
    BitWriter g = Header(8, 8);
    g.Put(0, 2);
    g.Put(1, 1);
    g.Put(0, 3); // prefix bits 2: a 2 x 2 entropy image
    g.Put(0, 1);
    for (uint32_t s : {7u, 0u, 0u, 0u, 0u})
        g.Single(s);
    g.Put(0, 64);
    refusals.push_back({"group 7 of 4 pixels", g.bytes});
    // A repeated transform, and a fifth one.
    BitWriter t = Header(4, 4);
    t.Put(1, 1);
    t.Put(2, 2);
    t.Put(1, 1);
    t.Put(2, 2);
    t.Put(0, 64);
    refusals.push_back({"subtract green twice", t.bytes});
    // Data cut inside the prefix codes.
    BitWriter d = Header(4, 1);
    d.Put(0, 3);
    d.Single(0); // green: a single symbol 0 is fine, then a second code for 256
    for (int32_t i = 0; i < 4; i++)
        d.Single(0);
    refusals.push_back({"truncated", d.bytes.substr(0, 6)});
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        EXPECT_FALSE(Vp8lDecode(r.payload, &px, &w, &h));
    }
}

TEST(ZVp8lDecode, PaletteMissAndPredictorMode14) {
    // One palette colour, 2 x 1 pixels packed into one byte of 1-bit
    // indexes: 0 gives the colour, 1 (past the palette) transparent black.
    BitWriter p = Header(2, 1);
    p.Put(1, 1);
    p.Put(3, 2);
    p.Put(0, 8); // palette size 1
    p.Put(0, 1);
    for (uint32_t s : {0x22u, 0x11u, 0x33u, 0x44u, 0u}) // green, red, blue, alpha, distance
        p.Single(s);
    p.Put(0, 1); // no more transforms
    p.Put(0, 2); // no cache, no meta codes
    for (uint32_t s : {0x02u, 0u, 0u, 0u, 0u})
        p.Single(s);
    ZBytes px;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(Vp8lDecode(p.bytes, &px, &w, &h));
    EXPECT_EQ(String(px), std::string("\x11\x22\x33\x44\0\0\0\0", 8));

    // 2 x 2, one predictor block of mode 14, every residual green 5: the
    // last pixel adds opaque black, not a neighbour.
    BitWriter m = Header(2, 2);
    m.Put(1, 1);
    m.Put(0, 2);
    m.Put(0, 3); // block size 4
    m.Put(0, 1);
    for (uint32_t s : {14u, 0u, 0u, 0u, 0u})
        m.Single(s);
    m.Put(0, 1);
    m.Put(0, 2);
    for (uint32_t s : {5u, 0u, 0u, 0u, 0u})
        m.Single(s);
    ASSERT_TRUE(Vp8lDecode(m.bytes, &px, &w, &h));
    const char want[] = "\0\x05\0\xff\0\x0a\0\xff\0\x0a\0\xff\0\x05\0\xff";
    EXPECT_EQ(String(px), std::string(want, 16));
}

// A normal code giving each of the first 256 symbols 8 bits: the
// code-length code has the one symbol 8, and the length count stops at 256.
void PutUniformCode(BitWriter* b) {
    b->Put(0, 1);
    b->Put(8, 4); // 12 code-length code lengths; the 12th is symbol 8's
    for (int32_t i = 0; i < 12; i++)
        b->Put(i == 11 ? 1 : 0, 3);
    b->Put(1, 1);
    b->Put(3, 3);
    b->Put(254, 8); // 2 + 254 lengths
}

// Symbol s of that code: its 8 bits, the first read being the highest.
void PutUniformSymbol(BitWriter* b, uint32_t s) {
    for (int32_t i = 7; i >= 0; i--)
        b->Put(s >> i & 1, 1);
}

// The lossless predictors as the format defines them, channel by channel.
uint32_t ReferencePredict(int32_t mode, uint32_t l, uint32_t t, uint32_t tl, uint32_t tr) {
    auto ch = [](uint32_t p, int32_t c) { return int32_t(p >> (8 * c) & 0xff); };
    auto each = [&](auto f) {
        uint32_t out = 0;
        for (int32_t c = 0; c < 4; c++)
            out |= uint32_t(std::clamp(f(c), 0, 255)) << (8 * c);
        return out;
    };
    auto avg = [&](uint32_t a, uint32_t b) {
        return each([&](int32_t c) { return (ch(a, c) + ch(b, c)) / 2; });
    };
    switch (mode) {
    case 1:
        return l;
    case 2:
        return t;
    case 3:
        return tr;
    case 4:
        return tl;
    case 5:
        return avg(avg(l, tr), t);
    case 6:
        return avg(l, tl);
    case 7:
        return avg(l, t);
    case 8:
        return avg(tl, t);
    case 9:
        return avg(t, tr);
    case 10:
        return avg(avg(l, tl), avg(t, tr));
    case 11: {
        int32_t toLeft = 0, toTop = 0;
        for (int32_t c = 0; c < 4; c++) {
            toLeft += abs(ch(t, c) - ch(tl, c));
            toTop += abs(ch(l, c) - ch(tl, c));
        }
        return toLeft < toTop ? l : t;
    }
    case 12:
        return each([&](int32_t c) { return ch(l, c) + ch(t, c) - ch(tl, c); });
    case 13: {
        uint32_t a = avg(l, t);
        return each([&](int32_t c) { return ch(a, c) + (ch(a, c) - ch(tl, c)) / 2; });
    }
    default:
        return 0xff000000u;
    }
}

TEST(ZVp8lDecode, EveryPredictorModeAgainstTheDefinition) {
    // 45 x 17 in blocks of 8: blocks of every mode (and two more of mode
    // 1), runs long enough for the four-pixel paths and with tails, and a
    // last column whose above-right pixel is the first of its own row.
    const int32_t w = 45, h = 17, bits = 3, columns = 6, rows = 3;
    std::mt19937 random{31};
    uint32_t modes[columns * rows];
    for (int32_t i = 0; i < columns * rows; i++)
        modes[i] = uint32_t(i < 16 ? i : 1);
    std::vector<uint32_t> residuals(size_t(w) * h);
    for (uint32_t& r : residuals)
        r = uint32_t(random());
    BitWriter b = Header(w, h);
    b.Put(1, 1);
    b.Put(0, 2); // the predictor transform
    b.Put(bits - 2, 3);
    b.Put(0, 1); // its modes: no cache, green 8-bit, the others one symbol
    PutUniformCode(&b);
    for (int32_t i = 0; i < 4; i++)
        b.Single(0);
    for (uint32_t m : modes)
        PutUniformSymbol(&b, m);
    b.Put(0, 1); // no more transforms
    b.Put(0, 2); // no cache, no meta codes
    for (int32_t i = 0; i < 4; i++)
        PutUniformCode(&b);
    b.Single(0);
    for (uint32_t r : residuals)
        for (int32_t shift : {8, 16, 0, 24}) // green, red, blue, alpha
            PutUniformSymbol(&b, r >> shift & 0xff);
    b.Put(0, 64);

    std::vector<uint32_t> want = residuals;
    auto add = [](uint32_t a, uint32_t p) {
        uint32_t out = 0;
        for (int32_t c = 0; c < 32; c += 8)
            out |= (((a >> c) + (p >> c)) & 0xff) << c;
        return out;
    };
    for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++) {
            size_t i = size_t(y * w + x);
            uint32_t p;
            if (y == 0)
                p = x == 0 ? 0xff000000u : want[i - 1];
            else if (x == 0)
                p = want[i - w];
            else
                p = ReferencePredict(int32_t(modes[(y >> bits) * columns + (x >> bits)]),
                                     want[i - 1], want[i - w], want[i - w - 1], want[i - w + 1]);
            want[i] = add(want[i], p);
        }
    ZBytes px;
    int32_t gotW = 0, gotH = 0;
    ASSERT_TRUE(Vp8lDecode(b.bytes, &px, &gotW, &gotH));
    ASSERT_EQ(px.Size(), w * h * 4);
    for (int32_t i = 0; i < w * h; i++) {
        uint32_t v = want[size_t(i)];
        const uint8_t* got = px.Data() + 4 * i;
        ASSERT_EQ(got[0], uint8_t(v >> 16)) << "pixel " << i;
        ASSERT_EQ(got[1], uint8_t(v >> 8)) << "pixel " << i;
        ASSERT_EQ(got[2], uint8_t(v)) << "pixel " << i;
        ASSERT_EQ(got[3], uint8_t(v >> 24)) << "pixel " << i;
    }
}

// A normal code giving each of `alphabet` symbols `bits` bits (the
// code-length code has that one symbol; 2^bits >= alphabet).
void PutFlatCode(BitWriter* b, int32_t bits) {
    static const int32_t order[] = {17, 18, 0, 1, 2, 3, 4, 5, 16, 6, 7, 8, 9, 10};
    int32_t at = 0;
    while (order[at] != bits)
        at++;
    b->Put(0, 1);
    b->Put(uint32_t(at + 1 - 4), 4);
    for (int32_t i = 0; i <= at; i++)
        b->Put(i == at ? 1 : 0, 3);
    b->Put(0, 1); // every symbol gets a length
}

void PutFlatSymbol(BitWriter* b, uint32_t s, int32_t bits) {
    for (int32_t i = bits - 1; i >= 0; i--)
        b->Put(s >> i & 1, 1);
}

// A length or distance value: its prefix symbol (through `put`), then the
// extra bits.
template <class Put>
void PutLz77(BitWriter* b, int32_t value, Put put) {
    if (value <= 4) return put(uint32_t(value - 1));
    int32_t v = value - 1, extra = 0;
    while ((v >> (extra + 1)) > 1)
        extra++;
    // v = (2 + high) << extra | low
    uint32_t high = uint32_t(v >> extra) & 1;
    put(uint32_t(2 * extra + 2) + high);
    b->Put(uint32_t(v) & ((1u << extra) - 1), extra);
}

TEST(ZVp8lDecode, BackReferencesAcrossTheKeptRows) {
    // 512 x 2400 is taller than the rows a picture keeps for back-references,
    // so copies run over the wrap of those rows, into it and out of it, from
    // up to the farthest distance; a colour cache sees every pixel, copied
    // ones too.
    const int32_t w = 512, h = 2400, cacheBits = 4;
    const int64_t total = int64_t(w) * h, kept = int64_t(ZVp8lKeptRows(w, h)) * w;
    ASSERT_LT(kept, total);
    std::mt19937 random{41};
    BitWriter b = Header(w, h);
    b.Put(0, 1); // no transform
    b.Put(1, 1);
    b.Put(cacheBits, 4);
    b.Put(0, 1);        // no meta codes
    PutFlatCode(&b, 9); // green, lengths and cache: 296 symbols
    for (int32_t i = 0; i < 3; i++)
        b.Single(0);
    PutFlatCode(&b, 6); // 40 distance symbols
    std::vector<uint32_t> want(static_cast<size_t>(total)), cache(1 << cacheBits, 0);
    auto insert = [&](uint32_t px) { cache[(0x1e35a7bdu * px) >> (32 - cacheBits)] = px; };
    int64_t i = 0;
    while (i < total) {
        uint32_t pick = random() % 8;
        if (i < w || pick == 0) {
            uint32_t green = random() % 256;
            PutFlatSymbol(&b, green, 9);
            want[size_t(i++)] = green << 8;
            insert(green << 8);
        } else if (pick == 1) {
            uint32_t index = random() % (1u << cacheBits);
            PutFlatSymbol(&b, 280 + index, 9);
            want[size_t(i)] = cache[index];
            insert(want[size_t(i++)]);
        } else {
            int64_t reach = std::min<int64_t>(i, (int64_t(1) << 20) - 120);
            int64_t distance = pick == 2   ? reach
                               : pick == 3 ? 1 + int64_t(random() % 3)
                                           : 1 + int64_t(random() % uint32_t(reach));
            int32_t length = pick % 2 ? 1 + int32_t(random() % 60) : 1 + int32_t(random() % 4096);
            // A source that starts before the wrap of the kept rows and ends after it.
            if (pick == 4 && i > kept && i % kept + 40 <= reach) {
                distance = i % kept + 1 + int64_t(random() % 32);
                length = 40 + int32_t(random() % 100);
            }
            PutLz77(&b, length, [&](uint32_t s) { PutFlatSymbol(&b, 256 + s, 9); });
            PutLz77(&b, int32_t(distance + 120), [&](uint32_t s) { PutFlatSymbol(&b, s, 6); });
            for (int64_t k = 0; k < length && i < total; k++, i++) {
                want[size_t(i)] = want[size_t(i - distance)];
                insert(want[size_t(i)]);
            }
        }
    }
    b.Put(0, 64);
    ZBytes px;
    int32_t gotW = 0, gotH = 0;
    ASSERT_TRUE(Vp8lDecode(b.bytes, &px, &gotW, &gotH));
    ASSERT_EQ(px.Size(), total * 4);
    for (int64_t k = 0; k < total; k++)
        ASSERT_EQ(px.Data()[4 * k + 1], uint8_t(want[size_t(k)] >> 8)) << "pixel " << k;
}

TEST(ZVp8lDecode, GroupCountBombFailsFast) {
    // 16384 x 16384 with a 4096 x 4096 entropy image whose one pixel value
    // names group 65535: 65536 groups of codes would need far more than the cap.
    BitWriter b = Header(16384, 16384);
    b.Put(0, 2);
    b.Put(1, 1);
    b.Put(0, 3);
    b.Put(0, 1);
    for (uint32_t s : {255u, 255u, 0u, 0u, 0u})
        b.Single(s);
    b.Put(0, 64);
    double start = ztest::ThreadCpuMs();
    ZBytes px;
    int32_t w = 0, h = 0;
    EXPECT_FALSE(Vp8lDecode(b.bytes, &px, &w, &h));
    // The bound is for building 65536 groups of codes; the 16-megapixel
    // entropy image read before the count is known has taken 5.4 s of this
    // thread under ASan while other tests loaded the machine.
    EXPECT_LT(ztest::ThreadCpuMs() - start, 15000.0);
}

TEST(ZVp8lPieces, DistanceMapAndCodes) {
    // The start of the published map, as (dx, dy) pairs encoded dy << 4 | (8 - dx).
    const uint8_t start[] = {0x18, 0x07, 0x17, 0x19, 0x28, 0x06, 0x27, 0x29, 0x16, 0x1a};
    EXPECT_EQ(memcmp(ZVp8lDistanceTable(), start, sizeof(start)), 0);
    EXPECT_EQ(ZVp8lDistanceFromCode(1, 16), 16);
    EXPECT_EQ(ZVp8lDistanceFromCode(2, 16), 1);
    EXPECT_EQ(ZVp8lDistanceFromCode(121, 16), 1);
    // dy 1 and dx -1 on a 1-wide image maps to 0, which becomes 1.
    EXPECT_EQ(ZVp8lDistanceFromCode(4, 1), 1);
    EXPECT_EQ(ZVp8lDistanceFromCode(3, 1), 2);
}

TEST(ZVp8lPieces, PrefixTableKraftRule) {
    ZVp8lPrefixCode code;
    const uint8_t over[] = {1, 1, 1};
    EXPECT_FALSE(ZVp8lBuildPrefixTable(&code, over, 3));
    const uint8_t none[] = {0, 0, 0};
    EXPECT_FALSE(ZVp8lBuildPrefixTable(&code, none, 3));
    // Incomplete: 1 and 2 bits, the 2-bit code 11 unused.
    const uint8_t incomplete[] = {1, 2, 0};
    ASSERT_TRUE(ZVp8lBuildPrefixTable(&code, incomplete, 3));
    ZBitReader r;
    const uint8_t bits[] = {0x02}; // 0, then 01 -> symbol 0 then symbol 1
    r.Init(bits, 1, false);
    EXPECT_EQ(ZVp8lReadSymbol(&code, &r), 0);
    EXPECT_EQ(ZVp8lReadSymbol(&code, &r), 1);
    code.Destroy();
    // A 15-bit code goes bit by bit past the 10-bit table.
    uint8_t deep[16];
    for (int32_t i = 0; i < 15; i++)
        deep[i] = uint8_t(i + 1);
    deep[15] = 15;
    ASSERT_TRUE(ZVp8lBuildPrefixTable(&code, deep, 16));
    const uint8_t ones[] = {0xff, 0x7f}; // fifteen 1 bits: the last 15-bit code
    r.Init(ones, 2, false);
    EXPECT_EQ(ZVp8lReadSymbol(&code, &r), 15);
    EXPECT_EQ(r.error, 0);
    code.Destroy();
}

TEST(ZVp8lPieces, FastReaderTakesOverAndFailsAtTheEnd) {
    ZVp8lPrefixCode code;
    const uint8_t lengths[] = {1, 2, 2};
    ASSERT_TRUE(ZVp8lBuildPrefixTable(&code, lengths, 3));
    const uint8_t data[] = {0xb5, 0xe7, 0xff};
    for (int32_t start = 0; start < 8; start++) {
        SCOPED_TRACE(start);
        ZBitReader generic;
        generic.Init(data, 3, false);
        generic.ReadBits(start);
        ZVp8lFastReader fast;
        fast.StartAt(generic, data, 3);
        // The same symbols; where the generic reader runs out inside a code
        // (returning a symbol, error set) the fast one fails.
        for (int32_t i = 0; i < 30; i++) {
            int32_t want = ZVp8lReadSymbol(&code, &generic);
            int32_t got = ZVp8lReadSymbolFast(&fast, &code);
            if (generic.error) {
                EXPECT_EQ(got, -1);
                EXPECT_EQ(fast.error, 1);
                break;
            }
            ASSERT_EQ(got, want);
        }
        EXPECT_EQ(generic.error, 1);
    }
    code.Destroy();
}

TEST(ZWebpApplyAlpha, LosslessPlaneBehindItsOwnHeader) {
    // A whole "VP8L" payload inside the chunk: the headerless reading fails,
    // the one behind the 5-byte header gives the green channel.
    std::string file = Fixture("webp/lossless_z6.webp");
    size_t at = file.find("VP8L");
    ASSERT_NE(at, std::string::npos);
    uint32_t size = uint8_t(file[at + 4]) | uint8_t(file[at + 5]) << 8;
    std::string chunk = std::string(1, '\x01') + file.substr(at + 8, size);
    std::string rgba = DwebpRgba(FixturePath("webp/lossless_z6.webp"));
    std::vector<uint8_t> px(17 * 13 * 4, 0);
    auto* data = reinterpret_cast<const uint8_t*>(chunk.data());
    ASSERT_TRUE(ZWebpApplyAlpha(data, int32_t(chunk.size()), 17, 13, px.data()));
    for (size_t i = 0; i < 17 * 13; i++)
        ASSERT_EQ(px[i * 4 + 3], uint8_t(rgba[i * 4 + 1])) << i;
    // The same header for another size is not taken.
    EXPECT_FALSE(ZWebpApplyAlpha(data, int32_t(chunk.size()), 13, 17, px.data()));
}

TEST(ZWebpApplyAlpha, EachFilterOnRowsWiderThanTheVectors) {
    // 37 wide: two 16-byte groups and a tail; every filter against the
    // definition, one pixel at a time; the colour bytes stay as they were.
    const int32_t w = 37, h = 6;
    std::mt19937 random{21};
    for (int32_t filter = 0; filter < 4; filter++) {
        SCOPED_TRACE(filter);
        std::string payload(1, char(filter << 2));
        for (int32_t i = 0; i < w * h; i++)
            payload.push_back(char(random()));
        std::vector<uint8_t> px(size_t(w) * h * 4), want;
        for (uint8_t& b : px)
            b = uint8_t(random());
        want = px;
        std::vector<uint8_t> a(payload.begin() + 1, payload.end());
        for (int32_t y = 0; y < h; y++)
            for (int32_t x = 0; x < w; x++) {
                int32_t i = y * w + x, pred = 0;
                if (filter != 0 && y == 0 && x > 0) pred = a[size_t(i - 1)];
                if (filter != 0 && y > 0 && x == 0) pred = a[size_t(i - w)];
                if (y > 0 && x > 0) {
                    int32_t left = a[size_t(i - 1)], up = a[size_t(i - w)],
                            corner = a[size_t(i - w - 1)];
                    pred = filter == 1   ? left
                           : filter == 2 ? up
                           : filter == 3 ? std::clamp(left + up - corner, 0, 255)
                                         : 0;
                }
                a[size_t(i)] = uint8_t(a[size_t(i)] + pred);
                want[size_t(i) * 4 + 3] = a[size_t(i)];
            }
        ASSERT_TRUE(ZWebpApplyAlpha(reinterpret_cast<const uint8_t*>(payload.data()),
                                    int32_t(payload.size()), w, h, px.data()));
        EXPECT_EQ(px, want);
    }
}

TEST(ZWebpApplyAlpha, RawFiltersAndRefusals) {
    uint8_t px[16] = {};
    const uint8_t gradient[] = {3 << 2, 10, 5, 3, 250};
    ASSERT_TRUE(ZWebpApplyAlpha(gradient, 5, 2, 2, px));
    EXPECT_EQ(px[3], 10);
    EXPECT_EQ(px[7], 15);
    EXPECT_EQ(px[11], 13);
    EXPECT_EQ(px[15], 12);
    const uint8_t shortRaw[] = {0, 1, 2, 3};
    EXPECT_FALSE(ZWebpApplyAlpha(shortRaw, 4, 2, 2, px));
    const uint8_t method2[] = {2, 1, 2, 3, 4};
    EXPECT_FALSE(ZWebpApplyAlpha(method2, 5, 2, 2, px));
}

} // namespace
