// TGA: decoding rules, the four origins and grey with alpha against Pillow,
// and the header checks.
#include "ZImageDecode.h"
#include "ZImageTestUtil.h"
#include "ZTestText.h"
#include "ZTgaFile.h"

#include <gtest/gtest.h>

using namespace zimage;

namespace {

// Writes TGA files byte by byte, parses them with ZTgaFile and compares the decoded RGBA, the
// serialised bytes or the error with what is expected. Tga builds a header and appends whatever
// colour map and pixels a case supplies, without checking that they fit the header, so cut and
// contradictory files are easy to make. A second set of files comes from a Python script, with
// Pillow's decoding as the reference. DecodeRgba, Serialize and HasFooter are called only after
// Parse has succeeded.
bool TgaParse(ZTgaFile& f, const std::string& s) {
    return f.Parse(reinterpret_cast<const uint8_t*>(s.data()), int32_t(s.size()));
}

// The header always comes to 18 bytes. The leading 0 is the length of the ID field, so rest starts
// right behind the header: first the colour map, if there is one, then the pixels.
std::string Tga(uint8_t type, uint8_t mapType, uint16_t first, uint16_t mapLength, uint8_t mapBits,
                uint16_t w, uint16_t h, uint8_t depth, uint8_t descriptor,
                const std::string& rest) {
    std::string s{0, char(mapType), char(type)};
    PutLe16(s, first);
    PutLe16(s, mapLength);
    s.push_back(char(mapBits));
    // The x and y origin, two 16-bit fields written as one zero.
    PutLe32(s, 0);
    PutLe16(s, w);
    PutLe16(s, h);
    s.push_back(char(depth));
    s.push_back(char(descriptor));
    return s + rest;
}

// Letters make the channel order visible: stored BGR must come out as RGB. In the cut RLE case
// 0x80 is a run of one pixel and 0x81 a run of two whose 4-byte value stops after 2 bytes, so 8
// bytes stay zero, alpha included. The packet 0x83 repeats its pixel four times and so fills both
// rows of two. In the 555 case the bytes 1f 7c form 0x7c1f: red 31, green 0, blue 31.
TEST(ZTgaFile, DecodeRules) {
    struct Case {
        const char* what;
        std::string file;
        std::string rgba;
    } cases[] = {
        {"bottom-up", Tga(2, 0, 0, 0, 0, 1, 2, 24, 0, "BGRbgr"),
         "rgb\xff"
         "RGB\xff"},
        {"top-down", Tga(2, 0, 0, 0, 0, 1, 2, 24, 0x20, "BGRbgr"),
         "RGB\xff"
         "rgb\xff"},
        // The last packet is cut off: the pixels it would have given stay zero bytes.
        {"cut RLE 32",
         Tga(10, 0, 0, 0, 0, 3, 1, 32, 0x20,
             std::string("\x80"
                         "BGRA"
                         "\x81"
                         "bg",
                         8)),
         std::string("RGBA\0\0\0\0\0\0\0\0", 12)},
        {"RLE across rows",
         Tga(10, 0, 0, 0, 0, 2, 2, 24, 0x20,
             std::string("\x83"
                         "BGR",
                         4)),
         "RGB\xff"
         "RGB\xff"
         "RGB\xff"
         "RGB\xff"},
        // Entry = index - first index: index 5 with first index 4 is the second entry.
        {"map with first index", Tga(1, 1, 4, 2, 24, 2, 1, 8, 0x20, "bgrBGR\x05\x04"),
         "RGB\xff"
         "rgb\xff"},
        {"index below the map", Tga(1, 1, 4, 2, 24, 1, 1, 8, 0x20, std::string("bgrBGR\x03", 7)),
         std::string("\0\0\0\xff", 4)},
        {"16-bit map", Tga(1, 1, 0, 1, 16, 1, 1, 8, 0x20, std::string("\xff\x7f\0", 3)),
         std::string("\0\0\0\xff", 4)},
        {"555", Tga(2, 0, 0, 0, 0, 1, 1, 16, 0x20, std::string("\x1f\x7c", 2)),
         std::string("\xff\0\xff\xff", 4)},
        {"grey", Tga(3, 0, 0, 0, 0, 1, 1, 8, 0x20, "\x42"), "BBB\xff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZTgaFile f;
        ASSERT_TRUE(TgaParse(f, c.file)) << f.ErrorText().CStr();
        EXPECT_EQ(String(f.DecodeRgba()), c.rgba);
        // Serialising must return the input byte for byte, even for the file whose last packet is
        // cut off.
        EXPECT_EQ(String(f.Serialize()), c.file);
    }
}

// Files stored from each of the four origins (descriptor bits 4 and 5), and
// 16-bit grey with alpha written by Pillow, against Pillow's pictures.
TEST(ZTgaFile, OriginsAndGreyAlphaMatchPillow) {
    // The RGBA files are stored as literal packets of five pixels, count byte 4. With rows of 7
    // the packets run across row ends, so the decoder must not restart at each row.
    std::string out = Python(R"PY(
import io, struct, sys
from PIL import Image
w, h = 7, 5
def picture(mode):
    im = Image.new(mode, (w, h))
    bands = len(mode)
    im.putdata([tuple((x * 37 + y * 11 + b * 60) % 256 for b in range(bands)) if bands > 1
                else (x * 37 + y * 11) % 256 for y in range(h) for x in range(w)])
    return im
def stored(im, kind, descriptor, rle):
    # Pixels in file order for the origin the descriptor names.
    rows = range(h) if descriptor & 0x20 else range(h - 1, -1, -1)
    cols = list(range(w - 1, -1, -1)) if descriptor & 0x10 else list(range(w))
    px = im.load()
    body = b""
    for y in rows:
        row = b""
        for x in cols:
            p = px[x, y]
            row += {"RGB": lambda p: bytes((p[2], p[1], p[0])),
                    "RGBA": lambda p: bytes((p[2], p[1], p[0], p[3])),
                    "LA": lambda p: bytes(p)}[kind](p)
        body += row
    if rle:
        size = {"RGB": 3, "RGBA": 4, "LA": 2}[kind]
        pixels = [body[i:i + size] for i in range(0, len(body), size)]
        body = b"".join(bytes([len(pixels[i:i + 5]) - 1]) + b"".join(pixels[i:i + 5])
                        for i in range(0, len(pixels), 5))
    image_type = {"RGB": 2, "RGBA": 2, "LA": 3}[kind] + (8 if rle else 0)
    depth = {"RGB": 24, "RGBA": 32, "LA": 16}[kind]
    alpha = 8 if kind in ("RGBA", "LA") else 0
    return struct.pack("<BBBHHBHHHHBB", 0, 0, image_type, 0, 0, 0, 0, 0, w, h, depth,
                       descriptor | alpha) + body
files = []
for kind, rle in (("RGB", False), ("RGBA", True), ("LA", False)):
    for descriptor in (0x00, 0x10, 0x20, 0x30):
        files.append(stored(picture(kind), kind, descriptor, rle))
for compression in (None, "tga_rle"):
    b = io.BytesIO()
    picture("LA").save(b, "TGA", compression=compression)
    files.append(b.getvalue())
for f in files:
    rgba = Image.open(io.BytesIO(f)).convert("RGBA").tobytes()
    for part in (f, rgba):
        sys.stdout.buffer.write(struct.pack(">I", len(part)) + part)
)PY");
    // Parts alternate: a TGA file, then the RGBA bytes Pillow decoded from it.
    std::vector<std::string> parts = ztest::SizedParts(out);
    int32_t cases = 0;
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        const std::string &file = parts[i], &rgba = parts[i + 1];
        // Header offsets: byte 2 is the image type, 16 the depth and 17 the descriptor with the
        // origin bits.
        SCOPED_TRACE(testing::Message() << "type " << int(file[2]) << ", depth " << int(file[16])
                                        << ", descriptor " << int(uint8_t(file[17])));
        ZTgaFile f;
        ASSERT_TRUE(TgaParse(f, file)) << f.ErrorText().CStr();
        EXPECT_EQ(String(f.DecodeRgba()), rgba);
        cases++;
    }
    // Three pixel kinds times four origins give 12 files, and Pillow's own two make 14, each with
    // its reference. A script that stopped early would fail here instead of passing with fewer
    // cases.
    EXPECT_EQ(parts.size(), 28u);
    EXPECT_EQ(cases, 14);
}

TEST(ZTgaFile, HeaderChecksAndFooter) {
    // One object serves all the calls, so each Parse must replace the error left by the one
    // before; the last one succeeds after five failures.
    ZTgaFile f;
    EXPECT_FALSE(TgaParse(f, Tga(8, 0, 0, 0, 0, 1, 1, 24, 0, "abc")));
    EXPECT_STREQ(f.ErrorText().CStr(), "TGA header parse failed");
    EXPECT_FALSE(TgaParse(f, Tga(2, 0, 0, 0, 0, 1, 1, 12, 0, "abc")));
    EXPECT_EQ(f.ErrorCode(), 5);
    // One byte short of a header.
    EXPECT_FALSE(TgaParse(f, std::string(17, '\0')));
    EXPECT_STREQ(f.ErrorText().CStr(), "TGA needs ≥ 18-byte header");
    // The header promises a map of 4 entries of 3 bytes, 12 in all, but only 3 bytes follow.
    EXPECT_FALSE(TgaParse(f, Tga(1, 1, 0, 4, 24, 1, 1, 8, 0, "bgr")));
    EXPECT_STREQ(f.ErrorText().CStr(), "TGA truncated before pixel data");
    // Type 0 carries no pixels: its width and height describe nothing.
    std::string empty = Tga(0, 0, 0, 0, 0, 2560, 12865, 8, 0, std::string(16, '\0'));
    ASSERT_EQ(empty.size(), 34u);
    EXPECT_FALSE(TgaParse(f, empty));
    EXPECT_EQ(f.ErrorCode(), 2);
    EXPECT_STREQ(f.ErrorText().CStr(), "TGA image type 0 holds no image data");
    int32_t w = 0, h = 0;
    ZBytes px;
    EXPECT_FALSE(ZDecodeImageRgba(reinterpret_cast<const uint8_t*>(empty.data()),
                                  uint32_t(empty.size()), ZString::FromCString(".tga"), &w, &h,
                                  &px));
    EXPECT_EQ(px.Size(), 0);
    // The footer is 26 bytes: two 4-byte offsets, then the 18-byte signature. Its closing zero is
    // added as a character because a plain literal would lose it on joining.
    std::string footer = std::string(8, '\0') + "TRUEVISION-XFILE." + '\0';
    ASSERT_TRUE(TgaParse(f, Tga(2, 0, 0, 0, 0, 1, 1, 24, 0, "bgr" + footer)));
    EXPECT_TRUE(f.HasFooter());
}

} // namespace
