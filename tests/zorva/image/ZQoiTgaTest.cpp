// QOI both ways against qoiconv, its edge cases, and TGA decoding rules.
#include "ZImageDecode.h"
#include "ZImageTestUtil.h"
#include "ZQoiFile.h"
#include "ZTestText.h"
#include "ZTgaFile.h"

#include <gtest/gtest.h>

using namespace zimage;

namespace {

// Builds small QOI and TGA files in memory, parses them through one helper that takes any file
// class with a pointer-and-length Parse, and compares error texts, pixels and written bytes with
// literal values. Two further tests take their expected pictures from outside: command-line
// converters for QOI and a Python script for TGA. The file builders fill in headers without
// checking them, so a test can declare sizes, depths or maps that the bytes after the header do
// not bear out.
template <class F>
bool QoiTgaParse(F& f, const std::string& s) {
    return f.Parse(reinterpret_cast<const uint8_t*>(s.data()), int32_t(s.size()));
}

// Lays out the 14-byte header (magic, big-endian width and height, channels, a zero colour space
// byte), the operations as given, then the end marker of seven zeros and a one. With no operations
// the file is 22 bytes. The explicit length of 8 keeps the zeros, at which a plain C string would
// end.
std::string QoiFile(uint32_t w, uint32_t h, uint8_t channels, const std::string& ops) {
    std::string s = "qoif";
    PutBe32(s, w);
    PutBe32(s, h);
    s.push_back(char(channels));
    s.push_back(0);
    return s + ops + std::string("\0\0\0\0\0\0\0\1", 8);
}

TEST(ZQoiFile, ParseErrorsAndEdgeCases) {
    ZQoiFile f;
    // Thirteen bytes still hold the whole magic but not the whole header, and the expected text is
    // the magic one. The next cut, at 21, has the header and is one byte short of header plus
    // marker.
    EXPECT_FALSE(QoiTgaParse(f, QoiFile(1, 1, 4, "").substr(0, 13)));
    EXPECT_STREQ(f.ErrorText().CStr(), "not a QOI (magic mismatch)");
    EXPECT_FALSE(QoiTgaParse(f, QoiFile(1, 1, 4, "").substr(0, 21)));
    EXPECT_STREQ(f.ErrorText().CStr(), "QOI too small for header + end marker");
    EXPECT_EQ(f.ErrorCode(), 3);
    // Two pixels wanted, one operation given.
    EXPECT_FALSE(QoiTgaParse(f, QoiFile(2, 1, 4, "\xc0")));
    EXPECT_STREQ(f.ErrorText().CStr(), "QOI decode failed");
    EXPECT_EQ(f.ErrorCode(), 5);
    // Operations past the last pixel are ignored.
    ASSERT_TRUE(QoiTgaParse(f, QoiFile(1, 1, 4, "\xfe\x01\x02\x03\xc5\xc5")));
    // PixelAt puts alpha in the top byte, then red, green and blue. The 0xfe operation codes no
    // alpha, so the start pixel's 255 stays.
    EXPECT_EQ(f.PixelAt(0, 0), 0xff010203u);
    // An RGBA operation running into the end marker refuses the file.
    EXPECT_FALSE(QoiTgaParse(f, QoiFile(1, 1, 4, "\xff\x01")));
    // A run of the start pixel enters the index: INDEX 53 then gives it back, opaque black.
    ASSERT_TRUE(QoiTgaParse(f, QoiFile(2, 1, 4, "\xc0\x35")));
    // The index slot is (3r + 5g + 7b + 11a) mod 64: for opaque black 11 * 255 = 2805, and 2805
    // mod 64 = 53, or 0x35. A slot still at its initial zeros would give transparent black
    // instead.
    EXPECT_EQ(f.PixelAt(1, 0), 0xff000000u);
    // Pictures over 2^28 pixels are refused before anything is allocated.
    EXPECT_FALSE(QoiTgaParse(f, QoiFile(1 << 15, 1 << 14, 4, std::string(100, '\xfd'))));
}

TEST(ZQoiFile, EncoderChoices) {
    // 255 -> 0 in red is -255, not +1: a 4-byte RGB operation.
    uint8_t fall[8] = {255, 10, 10, 255, 0, 10, 10, 255};
    std::string a = String(ZQoiEncode(fall, 2, 1, 4, 0));
    // Offset 14 skips the header. Taken modulo 256 the step of -255 would be +1 and fit a one-byte
    // DIFF, so the second group of four bytes shows that the encoder does not wrap.
    EXPECT_EQ(a.substr(14, 8), std::string("\xfe\xff\x0a\x0a\xfe\x00\x0a\x0a", 8));
    // 63 equal pixels after the first: RUN 62 (0xFD), then a run of 1.
    std::vector<uint8_t> same(64 * 4, 7);
    std::string b = String(ZQoiEncode(same.data(), 64, 1, 4, 0));
    // The 22 bytes taken off are header and end marker. The first pixel needs RGBA, 0xff, because
    // alpha moves from 255 to 7. A run byte is 0xc0 plus the length minus 1, so 62 gives 0xfd;
    // longer runs would collide with 0xfe and 0xff, the RGB and RGBA codes.
    EXPECT_EQ(b.substr(14, b.size() - 22), std::string("\xff\x07\x07\x07\x07\xfd\xc0", 7));
    // Three channels read with alpha 255 and written back with four.
    ZQoiFile f;
    ASSERT_TRUE(QoiTgaParse(f, QoiFile(1, 1, 3, "\xfe\x09\x08\x07")));
    ZQoiFile again;
    ASSERT_TRUE(QoiTgaParse(again, String(f.Serialize())));
    EXPECT_EQ(again.Header().channels, 4);
    EXPECT_EQ(again.PixelAt(0, 0), 0xff090807u);
}

// qoiconv reads what we write, and we read what it writes.
TEST(ZQoiFile, BothWaysWithQoiconv) {
    for (const char* name : {"png_rgba8_adam7.png", "png_palette4_trns.png", "png_rgb8.png"}) {
        SCOPED_TRACE(name);
        // qoiconv chooses its formats by file extension, so these names must end in .png and .qoi.
        std::string png = FixturePath(name), qoi = TempPath(std::string(name) + ".qoi");
        Tool("qoiconv " + png + " " + qoi);
        int32_t w = 0, h = 0;
        std::string expected;
        ASSERT_TRUE(NetpbmToRgba(Tool("pngtopam -alphapam " + png), &w, &h, &expected));
        ZQoiFile f;
        ASSERT_TRUE(QoiTgaParse(f, Tool("cat " + qoi)));
        EXPECT_EQ(String(f.Pixels()), expected);
        std::string ours = TempPath(std::string(name) + ".ours.qoi"),
                    back = TempPath(std::string(name) + ".back.png");
        WriteFile(ours, String(f.Serialize()));
        Tool("qoiconv " + ours + " " + back);
        std::string again;
        ASSERT_TRUE(NetpbmToRgba(Tool("pngtopam -alphapam " + back), &w, &h, &again));
        // qoiconv drops alpha when every pixel is opaque.
        EXPECT_EQ(again, expected);
    }
}

// Writes the 18-byte header with little-endian fields, no image ID and both origin coordinates
// zero (the one 32-bit write), then `rest`: the colour map, if there is one, followed by the pixel
// data.
std::string Tga(uint8_t type, uint8_t mapType, uint16_t first, uint16_t mapLength, uint8_t mapBits,
                uint16_t w, uint16_t h, uint8_t depth, uint8_t descriptor,
                const std::string& rest) {
    std::string s{0, char(mapType), char(type)};
    PutLe16(s, first);
    PutLe16(s, mapLength);
    s.push_back(char(mapBits));
    PutLe32(s, 0);
    PutLe16(s, w);
    PutLe16(s, h);
    s.push_back(char(depth));
    s.push_back(char(descriptor));
    return s + rest;
}

// Letter case tells two pixels apart. A packet byte of 0x80 plus n repeats one pixel n + 1 times:
// 0x83 fills the whole 2 x 2 picture, while 0x81 wants a four-byte pixel and finds two bytes. For
// 555, the bytes 1f 7c are 0x7c1f, so red and blue are 31 and become 255, and green is 0. An index
// below the map and the 16-bit map entry are both expected as opaque black.
TEST(ZTgaFile, DecodeRules) {
    struct Case {
        const char* what;
        // Literals break after escapes such as \x80 because a following B would be read as another
        // hex digit.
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
        ASSERT_TRUE(QoiTgaParse(f, c.file)) << f.ErrorText().CStr();
        EXPECT_EQ(String(f.DecodeRgba()), c.rgba);
        // Serialize must return the input byte for byte, even for the cut RLE file, which encoding
        // the decoded pixels anew could not reproduce.
        EXPECT_EQ(String(f.Serialize()), c.file);
    }
}

// Files stored from each of the four origins (descriptor bits 4 and 5), and
// 16-bit grey with alpha written by Pillow, against Pillow's pictures.
TEST(ZTgaFile, OriginsAndGreyAlphaMatchPillow) {
    // The script writes 3 kinds times 4 descriptors, plus 2 files saved by Pillow itself, each
    // followed by its RGBA and each part preceded by a big-endian 32-bit length. The RLE files use
    // raw packets of 5 pixels (count byte 4); with rows of 7 pixels, packets cross row ends.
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
    std::vector<std::string> parts = ztest::SizedParts(out);
    int32_t cases = 0;
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        const std::string &file = parts[i], &rgba = parts[i + 1];
        // Bytes 2, 16 and 17 of the header are image type, pixel depth and descriptor.
        SCOPED_TRACE(testing::Message() << "type " << int(file[2]) << ", depth " << int(file[16])
                                        << ", descriptor " << int(uint8_t(file[17])));
        ZTgaFile f;
        ASSERT_TRUE(QoiTgaParse(f, file)) << f.ErrorText().CStr();
        EXPECT_EQ(String(f.DecodeRgba()), rgba);
        cases++;
    }
    // 14 files with one picture each make 28 parts. Without these counts, short output from the
    // script would pass with fewer comparisons.
    EXPECT_EQ(parts.size(), 28u);
    EXPECT_EQ(cases, 14);
}

TEST(ZTgaFile, HeaderChecksAndFooter) {
    ZTgaFile f;
    EXPECT_FALSE(QoiTgaParse(f, Tga(8, 0, 0, 0, 0, 1, 1, 24, 0, "abc")));
    EXPECT_STREQ(f.ErrorText().CStr(), "TGA header parse failed");
    EXPECT_FALSE(QoiTgaParse(f, Tga(2, 0, 0, 0, 0, 1, 1, 12, 0, "abc")));
    EXPECT_EQ(f.ErrorCode(), 5);
    EXPECT_FALSE(QoiTgaParse(f, std::string(17, '\0')));
    EXPECT_STREQ(f.ErrorText().CStr(), "TGA needs ≥ 18-byte header");
    // The header declares a map of 4 entries of 24 bits, 12 bytes, and only 3 bytes follow it.
    EXPECT_FALSE(QoiTgaParse(f, Tga(1, 1, 0, 4, 24, 1, 1, 8, 0, "bgr")));
    EXPECT_STREQ(f.ErrorText().CStr(), "TGA truncated before pixel data");
    // Type 0 carries no pixels: its width and height describe nothing.
    std::string empty = Tga(0, 0, 0, 0, 0, 2560, 12865, 8, 0, std::string(16, '\0'));
    ASSERT_EQ(empty.size(), 34u);
    EXPECT_FALSE(QoiTgaParse(f, empty));
    EXPECT_EQ(f.ErrorCode(), 2);
    EXPECT_STREQ(f.ErrorText().CStr(), "TGA image type 0 holds no image data");
    int32_t w = 0, h = 0;
    ZBytes px;
    // The general decoder gets the name hint ".tga" and must refuse the same bytes, leaving the
    // pixel buffer empty.
    EXPECT_FALSE(ZDecodeImageRgba(reinterpret_cast<const uint8_t*>(empty.data()),
                                  uint32_t(empty.size()), ZString::FromCString(".tga"), &w, &h,
                                  &px));
    EXPECT_EQ(px.Size(), 0);
    // The footer is 26 bytes: two zero 32-bit offsets, the 17-character signature and a final NUL,
    // added as a char because the literal's own terminator is not copied.
    std::string footer = std::string(8, '\0') + "TRUEVISION-XFILE." + '\0';
    ASSERT_TRUE(QoiTgaParse(f, Tga(2, 0, 0, 0, 0, 1, 1, 24, 0, "bgr" + footer)));
    EXPECT_TRUE(f.HasFooter());
}

} // namespace
