// GIF structure, frame decoding and the two LZW decoders.
#include "ZGifFile.h"
#include "ZImageDecode.h"
#include "ZImageTestUtil.h"
#include "ZLzw.h"
#include "ZTestText.h"

#include <gtest/gtest.h>

using namespace zimage;

namespace {

// An LZW stream of the indices that never adds strings past the current
// width: a Clear whenever the table would widen.
std::string LzwPlain(const std::vector<int>& indices, int minSize, bool end = true) {
    // After a Clear, n codes add n - 1 strings, so a run of `limit` indices stays below the
    // widening point. minSize 2 gives 8 - 6 - 1 = 1, a Clear before every index but the first;
    // minSize 4 gives 32 - 18 - 1 = 13. minSize must be at least 2, or the limit is not positive.
    int clear = 1 << minSize, width = minSize + 1, limit = (1 << width) - (clear + 2) - 1;
    std::string out;
    uint32_t acc = 0;
    int bits = 0;
    // Packs codes from the low bit up; fewer than 8 bits stay in acc between calls. At width 3,
    // Clear (4) and then index 1 give 4 | 1 << 3 = 0x0c. Codes are not masked, so an index must be
    // below `clear` or it would spill into the next code.
    auto put = [&](int code) {
        acc |= uint32_t(code) << bits;
        bits += width;
        while (bits >= 8) {
            out.push_back(char(acc & 255));
            acc >>= 8;
            bits -= 8;
        }
    };
    put(clear);
    for (size_t i = 0; i < indices.size(); i++) {
        // The i test avoids a second Clear right after the leading one.
        if (i && i % size_t(limit) == 0) put(clear);
        put(indices[i]);
    }
    if (end) put(clear + 1);
    // The last partial byte goes out with zero bits on top.
    if (bits) out.push_back(char(acc & 255));
    return out;
}

// Cuts the data into length-prefixed pieces and closes with a zero length: 600 bytes become pieces
// of 255, 255 and 90, then the 0. Empty data gives the terminator alone, because a piece of length
// 0 would itself end the chain.
std::string SubBlocks(const std::string& data) {
    std::string s;
    for (size_t i = 0; i < data.size(); i += 255) {
        std::string part = data.substr(i, 255);
        s.push_back(char(part.size()));
        s += part;
    }
    return s + '\0';
}

// Builds a whole image block: descriptor, local table, minimum code size, LZW data. In `flags`,
// 0x80 announces a local table and 0x40 interlacing. Nothing checks `table` against them, so the
// caller must pass 3 * 2^(n + 1) bytes for low bits n, or nothing without 0x80.
std::string Image(int left, int top, int w, int h, uint8_t flags, const std::string& table,
                  const std::vector<int>& indices, int minSize = 2) {
    std::string s = "\x2c";
    PutLe16(s, uint32_t(left));
    PutLe16(s, uint32_t(top));
    PutLe16(s, uint32_t(w));
    PutLe16(s, uint32_t(h));
    s.push_back(char(flags));
    return s + table + char(minSize) + SubBlocks(LzwPlain(indices, minSize));
}

// Gives 13 bytes before the table: 6 of signature, 4 of size, the flags, and zero for background
// and aspect. Flags 0x81 promise a global table of 4 entries (12 bytes), 0x83 one of 16; a table
// that doesn't fit them makes a malformed file.
std::string Screen(const char* version, int w, int h, uint8_t flags, const std::string& table) {
    std::string s = version;
    PutLe16(s, uint32_t(w));
    PutLe16(s, uint32_t(h));
    s.push_back(char(flags));
    s += std::string(2, '\0');
    return s + table;
}

// The eight bytes of a graphic control extension with zero delay; `index` matters only when
// `transparent` sets the low flag bit.
std::string Control(bool transparent, int index) {
    return std::string("\x21\xf9\x04", 3) + char(transparent ? 1 : 0) + std::string(2, '\0') +
           char(index) + '\0';
}

const std::string kTable4 = std::string("\x10\x20\x30\x40\x50\x60\x70\x80\x90\xa0\xb0\xc0", 12);

bool GifParse(ZGifFile& f, const std::string& s) {
    return f.Parse(reinterpret_cast<const uint8_t*>(s.data()), int32_t(s.size()));
}

TEST(ZGifFile, ParseErrors) {
    std::string one = Image(0, 0, 1, 1, 0, "", {0});
    // Each row gives a name, the bytes, and the error code and text expected. The 12-byte header
    // is one short of the 13 that Screen writes, and "table cut" supplies 3 of the 12 table bytes
    // promised. The unknown block is the x that follows an empty, properly closed comment
    // extension. Literals such as "\x05" "ab" are split so that the hex escape doesn't swallow the
    // letters.
    ExpectParseErrors<ZGifFile>({
        {"signature", "GIF90a" + std::string(20, '\0'), 4, "not a GIF (signature mismatch)"},
        {"12 bytes", Screen("GIF89a", 1, 1, 0, "").substr(0, 12), 3, "GIF too small for header"},
        {"zero width", Screen("GIF89a", 0, 1, 0, "") + ";", 5, "LSD width/height cannot be 0"},
        {"table cut", Screen("GIF89a", 1, 1, 0x81, "abc"), 3, "GCT truncated"},
        {"no trailer", Screen("GIF89a", 1, 1, 0x81, kTable4) + one, 5,
         "GIF missing trailer (0x3B)"},
        {"87a extension", Screen("GIF87a", 1, 1, 0x81, kTable4) + Control(false, 0) + one + ";", 6,
         "Extension block not allowed in GIF87a"},
        {"extension cut",
         Screen("GIF89a", 1, 1, 0, "") + "\x21\xfe\x05"
                                         "ab",
         5, "ext sub-block truncated"},
        {"no terminator",
         Screen("GIF89a", 1, 1, 0, "") + "\x21\xfe\x02"
                                         "ab",
         5, "ext sub-block missing terminator"},
        {"descriptor cut", Screen("GIF89a", 1, 1, 0, "") + "\x2c\0\0\0\0", 5,
         "image desc truncated"},
        {"unknown block", Screen("GIF89a", 1, 1, 0, "") + std::string("!\xfe\0x;", 5), 5,
         "unknown block introducer"},
    });
}

TEST(ZGifFile, FrameDecodeRules) {
    ZBytes rgba;
    // Index 3 is past a local table of 2 entries: opaque black.
    ZGifFile past;
    // Minimum code size 2 can encode indices 0 to 3, which lets index 3 through although the table
    // holds only ABC and DEF.
    ASSERT_TRUE(GifParse(past, Screen("GIF89a", 2, 1, 0, "") +
                                   Image(0, 0, 2, 1, 0x80, "ABCDEF", {1, 3}) + ";"));
    EXPECT_EQ(String(past.DecodeFrameRgba(0)), std::string("DEF\xff\0\0\0\xff", 8));
    // No local table and no global one: nothing to decode with.
    ZGifFile none;
    ASSERT_TRUE(
        GifParse(none, Screen("GIF89a", 1, 1, 0, "") + Image(0, 0, 1, 1, 0, "", {0}) + ";"));
    // The missing table does not fail the parse; it shows only here, as an empty result.
    EXPECT_EQ(none.DecodeFrameRgba(0).Size(), 0);
    // Interlaced rows of a 1 x 10 frame land at 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
    std::string table;
    // Entry i is a grey of the letter 'a' + i, so one channel of a pixel tells which decoded row
    // it came from.
    for (int i = 0; i < 16; i++)
        table += std::string{char('a' + i), char('a' + i), char('a' + i)};
    ZGifFile inter;
    ASSERT_TRUE(
        GifParse(inter, Screen("GIF89a", 1, 10, 0x83, table) +
                            Image(0, 0, 1, 10, 0x40, "", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 4) + ";"));
    std::string rows;
    // Assigning to rgba keeps the buffer alive through the loop; a pointer into the temporary
    // result would dangle. Each step of 4 reads one pixel's red byte.
    for (uint8_t* p = (rgba = inter.DecodeFrameRgba(0)).WritableData();
         p < rgba.WritableData() + rgba.Size(); p += 4)
        rows.push_back(char(*p));
    EXPECT_EQ(rows, "afdgcheibj"); // decoded rows a..j at 0, 8, 4, 2, 6, 1, 3, 5, 7, 9
    // A graphic control before an earlier frame does not reach the next one.
    ZGifFile two;
    ASSERT_TRUE(GifParse(two, Screen("GIF89a", 1, 1, 0x81, kTable4) + Control(true, 0) +
                                  Image(0, 0, 1, 1, 0, "", {0}) + Image(0, 0, 1, 1, 0, "", {0}) +
                                  ";"));
    // A transparent pixel keeps its table colour here and only its alpha becomes 0. Frame 1 uses
    // the same index without a control block of its own, so it is opaque.
    EXPECT_EQ(String(two.DecodeFrameRgba(0)), std::string("\x10\x20\x30\0", 4));
    EXPECT_EQ(String(two.DecodeFrameRgba(1)), std::string("\x10\x20\x30\xff", 4));
}

TEST(ZGifFile, SerializeCutsExtensionsInto255ByteSubBlocks) {
    std::string comment(300, 'c');
    // 300 bytes split into 255 (0xff) and 45 (0x2d), the cut Serialize must reproduce for the
    // files to compare equal.
    std::string ext =
        std::string("\x21\xfe\xff") + comment.substr(0, 255) + "\x2d" + comment.substr(255) + '\0';
    std::string file =
        Screen("GIF89a", 1, 1, 0x81, kTable4) + ext + Image(0, 0, 1, 1, 0, "", {2}) + ";";
    ZGifFile f;
    ASSERT_TRUE(GifParse(f, file));
    // Block 0 is the comment, with its sub-blocks joined and their length bytes dropped.
    EXPECT_EQ(f.Block(0).data.Size(), 300);
    EXPECT_EQ(String(f.Serialize()), file);
}

TEST(ZLzw, EndlessStreamsAndBadCodes) {
    std::vector<int> indices = {1, 2, 3, 0, 1};
    // A Clear before each index makes 10 codes of 3 bits, 30 bits in 4 bytes. The 2 bits left over
    // are too few for another code, so the decoder runs out of input without meeting an End.
    std::string noEnd = LzwPlain(indices, 2, false);
    ZBytes out =
        ZLzwDecodeGif(reinterpret_cast<const uint8_t*>(noEnd.data()), int32_t(noEnd.size()), 2, 0);
    EXPECT_EQ(String(out), std::string("\1\2\3\0\1", 5));
    // A code beyond the next free one fails; so does passing a positive limit.
    // Clear, then 7 while the next free code is 6; Clear, then 6 with no string before it.
    for (const char* bad : {"\x3c", "\x34"})
        EXPECT_EQ(ZLzwDecodeGif(reinterpret_cast<const uint8_t*>(bad), 1, 2, 0).Size(), 0);
    // Five indices against a limit of 4 give an empty result, not the first four; a limit of 0, as
    // above, means none.
    EXPECT_EQ(
        ZLzwDecodeGif(reinterpret_cast<const uint8_t*>(noEnd.data()), int32_t(noEnd.size()), 2, 4)
            .Size(),
        0);
    // Enough bytes out: the rest is not read, so it cannot pass the limit.
    EXPECT_EQ(String(ZLzwDecodeGif(reinterpret_cast<const uint8_t*>(noEnd.data()),
                                   int32_t(noEnd.size()), 2, 4, 3)),
              std::string("\1\2\3", 3));
    // Code size 1 is itself refused: read as 2-bit codes, the first byte 0x0c would give index 0
    // and then End, which is one byte and not none.
    EXPECT_EQ(
        ZLzwDecodeGif(reinterpret_cast<const uint8_t*>(noEnd.data()), int32_t(noEnd.size()), 1, 0)
            .Size(),
        0);
    EXPECT_EQ(
        ZLzwDecodeTiff(reinterpret_cast<const uint8_t*>(noEnd.data()), int32_t(noEnd.size()), -1)
            .Size(),
        0);
}

// TIFF strips written by libtiff through Pillow: long enough to pass every
// width from 9 to 12 bits and the table-full Clear.
TEST(ZLzw, TiffStripsMatchTheirPixels) {
    // Tags 273 and 279 hold the strip offsets and byte counts. The script insists on a single
    // strip because each strip is an LZW stream of its own, and joined strips would not decode as
    // one. The fixed seed makes the pixels repeatable. Every part goes out behind a big-endian
    // 32-bit length, the strip first and then its pixels.
    std::string out = Python(R"PY(
import io, random, struct, sys
from PIL import Image
rnd = random.Random(5)
for w, h, spread in ((64, 64, 4), (300, 40, 256), (7, 3, 2)):
    px = bytes(min(255, (x // 3) * 7 + rnd.randrange(spread)) for y in range(h) for x in range(w))
    b = io.BytesIO()
    Image.frombytes("L", (w, h), px).save(b, "TIFF", compression="tiff_lzw")
    im = Image.open(io.BytesIO(b.getvalue()))
    offsets, counts = im.tag_v2[273], im.tag_v2[279]
    strips = b"".join(b.getvalue()[o:o + c] for o, c in zip(offsets, counts)) if len(offsets) == 1 else None
    assert strips is not None
    for part in (strips, px):
        sys.stdout.buffer.write(struct.pack(">I", len(part)) + part)
)PY");
    std::vector<std::string> parts = ztest::SizedParts(out);
    int cases = 0;
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        const std::string &strip = parts[i], &pixels = parts[i + 1];
        ZBytes got = ZLzwDecodeTiff(reinterpret_cast<const uint8_t*>(strip.data()),
                                    int32_t(strip.size()), 0);
        EXPECT_EQ(String(got), pixels);
        cases++;
    }
    // Without this count, empty script output would skip the loop and pass.
    EXPECT_EQ(cases, 3);
}

// Our RGBA of the GIF `data` (written at `path`) against gif2rgb's RGB of
// its first frame.
void ExpectLikeGif2rgb(const std::string& data, const std::string& path) {
    // gif2rgb reads the file while our decoder reads `data`, so the caller must have written the
    // same bytes to `path` first.
    std::string rgb = Tool("gif2rgb -1 " + path);
    int32_t w = 0, h = 0;
    ZBytes px;
    ASSERT_TRUE(ZDecodeImageRgba(reinterpret_cast<const uint8_t*>(data.data()),
                                 uint32_t(data.size()), ZString(), &w, &h, &px));
    ASSERT_EQ(rgb.size(), size_t(w) * h * 3);
    std::string ours;
    // Copies three of every four bytes, as gif2rgb gives no alpha; alpha is therefore not
    // compared.
    for (int32_t i = 0; i < w * h; i++)
        ours.append(reinterpret_cast<const char*>(px.Data()) + 4 * i, 3);
    EXPECT_EQ(ours, rgb);
}

// GIFs of 4, 16 and 256 colours (minimum code sizes 2, 4 and 8) against
// gif2rgb, plain and interlaced by gifsicle.
TEST(ZGifFile, FramesMatchGif2rgb) {
    std::string noise = Python(R"PY(
import random, sys
rnd = random.Random(9)
w, h = 61, 37
sys.stdout.buffer.write(b"P6 %d %d 255\n" % (w, h) + bytes((x * 5 + y * 3 + rnd.randrange(40)) % 256 for y in range(h) for x in range(w) for c in range(3)))
)PY");
    std::string ppm = TempPath("noise.ppm");
    WriteFile(ppm, noise);
    for (const char* colours : {"4", "16", "256"}) {
        for (const char* extra : {"", "--interlace"}) {
            SCOPED_TRACE(std::string(colours) + " " + extra);
            std::string gif = TempPath(std::string("n") + colours + ".gif");
            Tool("/usr/bin/convert " + ppm + " -colors " + colours + " " + gif);
            // gifsicle's output is collected in full before WriteFile replaces its input, so both
            // decoders see the rewritten file. convert makes the GIF afresh on each pass, so
            // interlacing never carries over.
            std::string data = Tool(std::string("gifsicle ") + extra + " " + gif);
            WriteFile(gif, data);
            ExpectLikeGif2rgb(data, gif);
        }
    }
}

// 100 x 100 frames of 256 noisy colours whose LZW streams, written here by
// a plain greedy encoder, fill all 4,096 codes and go on with the full
// table: without any Clear code, past the frame's last pixel, and with a
// Clear deferred until long after the table filled. giflib's picture of
// each (gif2rgb) is the reference.
TEST(ZGifFile, FullCodeTableMatchesGif2rgb) {
    // Strings start at code 258, after Clear and End, so the table fills after 4096 - 258 = 3,838
    // codes, and the script asserts that it did. Width grows once the next code exceeds 1 <<
    // width: adding code 512 moves it to 10 bits. This is one entry later than the table size
    // suggests, because a decoder adds each string one code behind the encoder. A clear_after of 0
    // never matches, since the count starts at 1; 500 sends a Clear after 500 codes with the full
    // table.
    std::string out = Python(R"PY(
import random, struct, sys
def lzw(pixels, first_clear, clear_after):
    out, acc, nacc = bytearray(), 0, 0
    def put(code):
        nonlocal acc, nacc
        acc |= code << nacc
        nacc += width
        while nacc >= 8:
            out.append(acc & 255)
            acc >>= 8
            nacc -= 8
    def reset():
        return {bytes([i]): i for i in range(256)}, 258, 9
    table, nxt, width = reset()
    if first_clear:
        put(256)
    string, full, filled = b"", 0, False
    for p in pixels:
        if string + bytes([p]) in table:
            string += bytes([p])
            continue
        put(table[string])
        if nxt < 4096:
            table[string + bytes([p])] = nxt
            nxt += 1
            if nxt > 1 << width and width < 12:
                width += 1
        else:
            filled = True
            full += 1
            if full == clear_after:
                put(256)
                table, nxt, width = reset()
        string = bytes([p])
    put(table[string])
    put(257)
    if nacc:
        out.append(acc & 255)
    assert filled
    return bytes(out)
rnd = random.Random(11)
palette = bytes((i, i * 7 & 255, 255 - i) [c] for i in range(256) for c in range(3))
for first_clear, extra, clear_after in ((False, 0, 0), (True, 6000, 0), (True, 0, 500)):
    data = lzw([rnd.randrange(256) for _ in range(10000 + extra)], first_clear, clear_after)
    gif = b"GIF89a" + struct.pack("<HHBBB", 100, 100, 0xF7, 0, 0) + palette
    gif += b"," + struct.pack("<HHHHB", 0, 0, 100, 100, 0) + b"\x08"
    for i in range(0, len(data), 255):
        gif += bytes([len(data[i:i + 255])]) + data[i:i + 255]
    gif += b"\x00;"
    sys.stdout.buffer.write(struct.pack(">I", len(gif)) + gif)
)PY");
    // In the order of the script's three parameter tuples; the size check below keeps kWhat[i] in
    // range and catches a lost case.
    const char* const kWhat[] = {"no Clear code at all", "stream past the last pixel",
                                 "Clear deferred"};
    std::vector<std::string> gifs = ztest::SizedParts(out);
    ASSERT_EQ(gifs.size(), std::size(kWhat));
    for (size_t i = 0; i < gifs.size(); i++) {
        SCOPED_TRACE(kWhat[i]);
        std::string gif = TempPath("fulltable.gif");
        WriteFile(gif, gifs[i]);
        ExpectLikeGif2rgb(gifs[i], gif);
    }
}

} // namespace
