// PNG decoding against pngtopam over every colour type, bit depth,
// interlace method and tRNS, on pictures written at test time with every
// filter type; pngcheck accepts what Serialize writes back.
#include "ZImageTestUtil.h"
#include "ZPngFile.h"
#include "ZTestText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zimage;

namespace {

// Writes one PNG per input line "colourType depth interlace trns seed" to
// standard output, each behind its 4-byte big-endian length.
const char* kWriter = R"PY(
import random, struct, sys, zlib
ADAM7 = [(0,0,8,8),(4,0,8,8),(0,4,4,8),(2,0,4,4),(0,2,2,4),(1,0,2,2),(0,1,1,2)]
def chunk(t, d): return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d))
def pack(samples, depth):
    if depth == 16: return b"".join(struct.pack(">H", s) for s in samples)
    if depth == 8: return bytes(samples)
    out, acc, bits = bytearray(), 0, 0
    for s in samples:
        acc, bits = acc << depth | s, bits + depth
        if bits == 8: out.append(acc); acc = bits = 0
    if bits: out.append(acc << (8 - bits))
    return bytes(out)
def filt(rows, bpp, rnd):
    out, prev = bytearray(), bytes(len(rows[0]) if rows else 0)
    for row in rows:
        t = rnd.randrange(5); out.append(t)
        for x, v in enumerate(row):
            a = row[x-bpp] if x >= bpp else 0; b = prev[x]; c = prev[x-bpp] if x >= bpp else 0
            q = a + b - c; pa, pb, pc = abs(q-a), abs(q-b), abs(q-c)
            p = [0, a, b, (a+b)//2, a if pa <= pb and pa <= pc else (b if pb <= pc else c)][t]
            out.append((v - p) % 256)
        prev = row
    return bytes(out)
for line in sys.stdin:
    # Optional: width, height, the row whose filter type is made bad (-1: none).
    ct, depth, inter, trns, seed, *big = map(int, line.split())
    rnd = random.Random(seed)
    w, h = rnd.choice([1, 2, 5, 9, 17, 33]), rnd.choice([1, 3, 8, 11, 20])
    if big: w, h = big[0], big[1]
    ch = {0:1, 2:3, 3:1, 4:2, 6:4}[ct]
    top = (1 << depth) - 1
    if ct == 3: top = min(top, rnd.randrange(1, 256))
    # Few distinct values, so key colours actually occur.
    vals = [rnd.randrange(top + 1) for _ in range(6 if not big else 40)]
    px = [[rnd.choice(vals) for _ in range(w * ch)] for _ in range(h)]
    bpp = max(1, depth * ch // 8)
    if inter:
        data = b""
        for cx, cy, sx, sy in ADAM7:
            rows = [pack([s for x in range(cx, w, sx) for s in px[y][x*ch:(x+1)*ch]], depth) for y in range(cy, h, sy)]
            if rows and rows[0]: data += filt(rows, bpp, rnd)
    else:
        data = filt([pack(r, depth) for r in px], bpp, rnd)
        if big and big[2] >= 0:
            at = big[2] * (len(data) // h); data = data[:at] + b"\x05" + data[at + 1:]
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, depth, ct, 0, 0, inter))
    if ct == 3:
        n = top + 1   # indices past the palette differ on purpose: tested on their own
        png += chunk(b"PLTE", bytes(rnd.randrange(256) for _ in range(3 * max(n, 1))))
        if trns: png += chunk(b"tRNS", bytes(rnd.randrange(256) for _ in range(rnd.randrange(1, n + 1))))
    elif trns and ct == 0: png += chunk(b"tRNS", struct.pack(">H", vals[0]))
    elif trns and ct == 2: png += chunk(b"tRNS", struct.pack(">HHH", *px[0][:3]))
    z = zlib.compress(data, rnd.choice([0, 6, 9]) if not big else rnd.choice([0, 1, 6]))
    if big:  # many chunks, some of a byte or two, as streaming writers leave them
        while len(z) > 0:
            n = rnd.choice([1, 2, rnd.randrange(1, 9000)]); png += chunk(b"IDAT", z[:n]); z = z[n:]
        png += chunk(b"IEND", b"")
    else:
        png += chunk(b"IDAT", z[:len(z)//2]) + chunk(b"IDAT", z[len(z)//2:]) + chunk(b"IEND", b"")
    sys.stdout.buffer.write(struct.pack(">I", len(png)) + png)
)PY";

// Only the colour type and bit depth are tabled, since the test below crosses each pair with both
// interlace methods and with tRNS on and off.
struct PngRefCase {
    int ct, depth;
};

// The PNGs the writer makes of `lines`, in order.
std::vector<std::string> WritePngs(const std::string& lines) {
    // The script reads `lines` on standard input. Its output holds binary files back to back, so
    // the 4-byte length before each PNG is the only way to tell where one ends and the next
    // begins.
    return ztest::SizedParts(Python(kWriter, lines));
}

// pngtopam's RGBA of a PNG.
std::string ReferenceRgba(const std::string& png, const std::string& name) {
    // pngtopam is given a path here, so the PNG has to be on disk before the tool runs.
    std::string path = TempPath(name);
    WriteFile(path, png);
    int32_t w = 0, h = 0;
    std::string rgba;
    // ASSERT_TRUE needs a function returning void, so this one records the failure with
    // EXPECT_TRUE and still returns. The caller then compares against whatever `rgba` holds.
    EXPECT_TRUE(NetpbmToRgba(Tool("pngtopam -alphapam " + path), &w, &h, &rgba));
    return rgba;
}

TEST(ZPngReference, EveryLayoutMatchesPngtopam) {
    // These 15 pairs are all the PNG standard permits: five for grey, two for RGB, four for
    // palette and two for each type with an alpha channel. Parse refuses other pairs, so a row
    // added here must be a legal one.
    static const PngRefCase kLayouts[] = {{0, 1}, {0, 2},  {0, 4},  {0, 8}, {0, 16},
                                          {2, 8}, {2, 16}, {3, 1},  {3, 2}, {3, 4},
                                          {3, 8}, {4, 8},  {4, 16}, {6, 8}, {6, 16}};
    std::string lines;
    // The seed fixes the writer's picture size, sample values, filter types and compression level.
    // A new seed per line varies them between layouts while every run still gets the same files.
    int seed = 1;
    // tRNS is asked for only up to colour type 3, because types 4 and 6 carry their own alpha and
    // may not have the chunk. That makes 11 layouts with four lines and 4 layouts with two, 52
    // pictures in all.
    for (const PngRefCase& c : kLayouts)
        for (int interlace = 0; interlace < 2; interlace++)
            for (int trns = 0; trns < 2; trns++)
                if (trns == 0 || c.ct <= 3)
                    lines += std::to_string(c.ct) + " " + std::to_string(c.depth) + " " +
                             std::to_string(interlace) + " " + std::to_string(trns) + " " +
                             std::to_string(seed++) + "\n";
    std::vector<std::string> pngs = WritePngs(lines);
    // Each line must yield one PNG. If the script stopped halfway, the loop below would otherwise
    // pass on the pictures that did arrive.
    ASSERT_EQ(pngs.size(), size_t(std::count(lines.begin(), lines.end(), '\n')));
    // Collects the paths of the rewritten files, each with a leading space, so that one pngcheck
    // run at the end covers them all.
    std::string checked;
    for (size_t n = 0; n < pngs.size(); n++) {
        const std::string& png = pngs[n];
        ZPngFile file;
        ASSERT_TRUE(file.Parse(reinterpret_cast<const uint8_t*>(png.data()), int32_t(png.size())))
            << file.ErrorText().CStr();
        // The trace reads the layout from the parsed file, so it has to come after Parse. It names
        // the failing case, which the index `n` alone would not.
        SCOPED_TRACE(testing::Message()
                     << "type " << int(file.ColourType()) << " depth " << int(file.BitDepth())
                     << " interlace " << int(file.Interlace()) << " tRNS "
                     << (file.FindChunk("tRNS") != nullptr));
        ZBytes pixels;
        ASSERT_TRUE(file.DecodeRgba(&pixels)) << file.ErrorText().CStr();
        std::string path = TempPath("ref" + std::to_string(n) + ".png");
        WriteFile(path, png);
        int32_t w = 0, h = 0;
        std::string expected;
        ASSERT_TRUE(NetpbmToRgba(Tool("pngtopam -alphapam " + path), &w, &h, &expected));
        if (file.ColourType() == kZPngRgb && file.FindChunk("tRNS")) {
            // pngtopam's alpha for an RGB key colour is wrong: ImageMagick's instead.
            std::string alpha = Tool("/usr/bin/convert " + path + " -depth 8 rgba:-");
            // Only bytes 3, 7, 11 and so on are replaced, so red, green and blue are still checked
            // against pngtopam. `alpha` is read at the offsets of `expected`, which requires both
            // tools to give the same number of bytes.
            for (size_t i = 3; i < expected.size(); i += 4)
                expected[i] = alpha[i];
        }
        ASSERT_EQ(w, int32_t(file.Width()));
        ASSERT_EQ(h, int32_t(file.Height()));
        EXPECT_EQ(String(pixels), expected);
        // Written back byte for byte, and acceptable to pngcheck.
        ZBytes again = file.Serialize();
        // The writer cuts the zlib stream into two IDAT chunks, so equality also demands that
        // Serialize keeps the chunk boundaries and does not merge or recompress the data.
        EXPECT_EQ(String(again), png);
        std::string back = TempPath("back" + std::to_string(n) + ".png");
        WriteFile(back, String(again));
        checked += " " + back;
    }
    Tool("pngcheck -q" + checked);
}

// Pictures of a few hundred kilobytes, their stream cut into chunks of all
// sizes: rows are unfiltered and expanded while the stream is inflated, so
// row batches, chunk seams and the inflate window all come into play.
TEST(ZPngReference, LargePicturesInManyChunksMatchPngtopam) {
    // The sizes are fixed here instead of drawn from the seed, so the writer receives width and
    // height as extra numbers. That also switches it to 40 distinct sample values and to many IDAT
    // chunks of random length.
    struct Big {
        int ct, depth, interlace, trns, width, height;
    } kBig[] = {{3, 8, 0, 0, 701, 400},  {3, 8, 0, 1, 512, 300}, {0, 8, 0, 0, 900, 300},
                {0, 8, 0, 1, 900, 200},  {2, 8, 0, 0, 433, 300}, {6, 8, 0, 0, 300, 300},
                {2, 16, 0, 0, 200, 200}, {3, 4, 0, 0, 999, 300}, {3, 8, 1, 0, 600, 300}};
    std::string lines;
    // Starting at 100 keeps clear of the seeds 1 to 52 used for the small pictures.
    int seed = 100;
    // Each layout is written twice and only the seed differs, so the second picture has other
    // samples, filters and chunk cuts. The closing -1 tells the writer to leave every filter type
    // valid.
    for (const Big& b : kBig)
        for (int level = 0; level < 2; level++)
            lines += std::to_string(b.ct) + " " + std::to_string(b.depth) + " " +
                     std::to_string(b.interlace) + " " + std::to_string(b.trns) + " " +
                     std::to_string(seed++) + " " + std::to_string(b.width) + " " +
                     std::to_string(b.height) + " -1\n";
    std::vector<std::string> pngs = WritePngs(lines);
    ASSERT_EQ(pngs.size(), 2 * std::size(kBig));
    for (size_t n = 0; n < pngs.size(); n++) {
        const std::string& png = pngs[n];
        ZPngFile file;
        ASSERT_TRUE(file.Parse(reinterpret_cast<const uint8_t*>(png.data()), int32_t(png.size())))
            << file.ErrorText().CStr();
        SCOPED_TRACE(testing::Message()
                     << "type " << int(file.ColourType()) << " depth " << int(file.BitDepth())
                     << " interlace " << int(file.Interlace()) << " chunks " << file.ChunkCount());
        ZBytes pixels;
        ASSERT_TRUE(file.DecodeRgba(&pixels)) << file.ErrorText().CStr();
        // The strings are compared inside EXPECT_TRUE because EXPECT_EQ would print both on
        // failure, and 701 x 400 pixels alone are 1,121,600 bytes of RGBA.
        EXPECT_TRUE(String(pixels) == ReferenceRgba(png, "big" + std::to_string(n) + ".png"));
        // The kept rows give the same pixels again.
        ZBytes again;
        // A second decode of the same object must not depend on the stream being inflated afresh
        // or be disturbed by state left from the first.
        ASSERT_TRUE(file.DecodeRgba(&again));
        EXPECT_TRUE(String(again) == String(pixels));
    }
}

// A bad filter type early, in the middle and on the last row of a large
// picture fails the decode, whichever rows were already expanded.
TEST(ZPngReference, BadFilterTypeDeepInALargePictureFails) {
    std::string lines;
    // With 300 rows, 299 is the last one. A row takes 801 bytes, the filter byte and 800 indices,
    // so row 150 has its filter type at offset 120150, where the writer puts a 5.
    for (int row : {1, 150, 299})
        lines += "3 8 0 0 " + std::to_string(200 + row) + " 800 300 " + std::to_string(row) + "\n";
    for (const std::string& png : WritePngs(lines)) {
        ZPngFile file;
        // Parse succeeds because the bad byte lies inside the compressed stream and the chunk CRCs
        // were computed after it was placed. Only decoding can find it.
        ASSERT_TRUE(file.Parse(reinterpret_cast<const uint8_t*>(png.data()), int32_t(png.size())));
        ZBytes pixels;
        EXPECT_FALSE(file.DecodeRgba(&pixels));
        // Rows before the bad one may already have been expanded, yet the caller must get an empty
        // buffer and not a partial picture.
        EXPECT_EQ(pixels.Size(), 0);
        EXPECT_STREQ(file.ErrorText().CStr(),
                     "row unfilter failed (length mismatch / bad filter type)");
        // A failed decode is no parse failure: the chunks stay loaded.
        EXPECT_TRUE(file.IsLoaded());
    }
}

} // namespace
