// Icon and cursor files: directory checks, the DIB alpha rules, the entry
// the front end picks, and files made by icotool.
#include "ZIcoFile.h"
#include "ZImageDecode.h"
#include "ZImageTestUtil.h"

#include <gtest/gtest.h>

using namespace zimage;

namespace {

struct Entry {
    uint8_t w, h;
    uint16_t bits;
    std::string payload;
};

std::string Ico(const std::vector<Entry>& entries, uint16_t type = 1) {
    std::string s;
    PutLe16(s, 0);
    PutLe16(s, type);
    PutLe16(s, uint32_t(entries.size()));
    uint32_t offset = uint32_t(6 + 16 * entries.size());
    std::string data;
    for (const Entry& e : entries) {
        s += std::string{char(e.w), char(e.h), 0, 0};
        PutLe16(s, 1);
        PutLe16(s, e.bits);
        PutLe32(s, uint32_t(e.payload.size()));
        PutLe32(s, offset);
        offset += uint32_t(e.payload.size());
        data += e.payload;
    }
    return s + data;
}

// A 2 x 2 DIB at 32 bits: stored height 4 (colour and mask rows), bottom-up.
std::string Dib32(const std::string& bgraRows, const std::string& maskRows,
                  int32_t storedHeight = 4) {
    std::string s;
    PutLe32(s, 40);
    PutLe32(s, 2);
    PutLe32(s, uint32_t(storedHeight));
    PutLe16(s, 1);
    PutLe16(s, 32);
    s += std::string(24, '\0');
    return s + bgraRows + maskRows;
}

bool IcoParse(ZIcoFile& f, const std::string& s) {
    return f.Parse(reinterpret_cast<const uint8_t*>(s.data()), int32_t(s.size()));
}

std::string IcoDecode(const std::string& file, int32_t index, int32_t* w = nullptr,
                      int32_t* h = nullptr) {
    ZIcoFile f;
    EXPECT_TRUE(IcoParse(f, file)) << f.ErrorText().CStr();
    int32_t dw = 0, dh = 0;
    std::string out = String(f.DecodeEntryRgba(index, &dw, &dh));
    if (w) *w = dw;
    if (h) *h = dh;
    return out;
}

// Bottom row first in the file: "cd" then "ab" gives rows ab / cd on screen.
const std::string kColour = std::string("c\0\0\0d\0\0\0a\0\0\0b\0\0\0", 16);
const std::string kMask =
    std::string("\x40\0\0\0\x80\0\0\0", 8); // bottom row: x=1 clear; top row: x=0 clear

TEST(ZIcoFile, DibAlphaComesFromColourDataOrTheMask) {
    int32_t w = 0, h = 0;
    // All fourth bytes zero: the AND mask decides.
    std::string masked = IcoDecode(Ico({{2, 2, 32, Dib32(kColour, kMask)}}), 0, &w, &h);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(masked, std::string("\0\0a\0"
                                  "\0\0b\xff"
                                  "\0\0c\xff"
                                  "\0\0d\0",
                                  16));
    // Any non-zero fourth byte: that byte is the alpha and the mask is ignored.
    std::string colour = kColour;
    colour[3] = 9;
    EXPECT_EQ(IcoDecode(Ico({{2, 2, 32, Dib32(colour, kMask)}}), 0), std::string("\0\0a\0"
                                                                                 "\0\0b\0"
                                                                                 "\0\0c\x09"
                                                                                 "\0\0d\0",
                                                                                 16));
    // No room for the mask: opaque as the bitmap decoder gives it.
    EXPECT_EQ(IcoDecode(Ico({{2, 2, 32, Dib32(kColour, "")}}), 0), std::string("\0\0a\xff"
                                                                               "\0\0b\xff"
                                                                               "\0\0c\xff"
                                                                               "\0\0d\xff",
                                                                               16));
}

TEST(ZIcoFile, DirectoryChecks) {
    std::string dib = Dib32(kColour, kMask);
    ZIcoFile f;
    std::vector<Entry> many(257, Entry{1, 1, 32, ""});
    EXPECT_FALSE(IcoParse(f, Ico(many) + std::string(5000, '\0')));
    EXPECT_STREQ(f.ErrorText().CStr(), "ICO image count exceeds limit (256)");
    EXPECT_FALSE(IcoParse(f, std::string("\0\0\1\0", 4)));
    EXPECT_STREQ(f.ErrorText().CStr(), "ICO needs ≥ 6-byte header");
    EXPECT_FALSE(IcoParse(f, std::string("\0\0\3\0\1\0", 6)));
    EXPECT_STREQ(f.ErrorText().CStr(), "not ICO/CUR (magic mismatch)");
    std::string cut = Ico({{2, 2, 32, dib}});
    EXPECT_FALSE(IcoParse(f, cut.substr(0, cut.size() - 1)));
    EXPECT_STREQ(f.ErrorText().CStr(), "ICO entry image data out of range");
    // Size 0 with an offset inside the directory passes; its bytes are empty.
    std::string empty = Ico({{0, 0, 32, ""}});
    ASSERT_TRUE(IcoParse(f, empty));
    ZIcoEntry e;
    ASSERT_TRUE(f.GetEntry(0, &e));
    EXPECT_EQ(e.width, 256);
    EXPECT_EQ(e.height, 256);
    EXPECT_EQ(f.EntryBytes(0).Size(), 0);
    ASSERT_TRUE(IcoParse(f, Ico({{2, 2, 32, dib}}, 2)));
    EXPECT_STREQ(f.FormatName(), "CUR");
    EXPECT_STREQ(f.MimeType(), "image/x-win-bitmap");
}

TEST(ZIcoFile, FrontEndPicksTheBestEntry) {
    // 8-bit and 32-bit entries of the same size: the 32-bit one.
    std::string dib8;
    PutLe32(dib8, 40);
    PutLe32(dib8, 2);
    PutLe32(dib8, 4);
    PutLe16(dib8, 1);
    PutLe16(dib8, 8);
    dib8 += std::string(24, '\0');
    dib8 += std::string(1024, '\x11') + std::string(8, '\0') + std::string(8, '\0');
    std::string dib32 = Dib32(kColour, std::string(8, '\0'));
    int32_t w = 0, h = 0;
    ZBytes px;
    std::string file = Ico({{2, 2, 8, dib8}, {2, 2, 32, dib32}});
    ASSERT_TRUE(ZDecodeImageRgba(reinterpret_cast<const uint8_t*>(file.data()),
                                 uint32_t(file.size()), ZString(), &w, &h, &px));
    EXPECT_EQ(String(px).substr(0, 4), std::string("\0\0a\xff", 4));
    // Equal scores: the first. A best entry that does not decode: the next that does.
    std::string equal =
        Ico({{2, 2, 32, dib32}, {2, 2, 32, Dib32(std::string(16, 'z'), std::string(8, '\0'))}});
    ASSERT_TRUE(ZDecodeImageRgba(reinterpret_cast<const uint8_t*>(equal.data()),
                                 uint32_t(equal.size()), ZString(), &w, &h, &px));
    EXPECT_EQ(String(px).substr(0, 4), std::string("\0\0a\xff", 4));
    std::string broken = Dib32(kColour, "");
    broken[12] = 64; // claims 64 x 32 and has no pixels for it
    broken[4] = 64;
    std::string fallback = Ico({{2, 2, 32, dib32}, {64, 64, 32, broken}});
    ASSERT_TRUE(ZDecodeImageRgba(reinterpret_cast<const uint8_t*>(fallback.data()),
                                 uint32_t(fallback.size()), ZString(), &w, &h, &px));
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 2);
}

// icotool writes the entries and extracts the reference pictures.
TEST(ZIcoFile, EntriesMatchIcotool) {
    std::string pam = Python(R"PY(
import sys
w = h = 20
px = b"".join(bytes([x * 12, y * 12, (x ^ y) * 8, 255 if (x + y) % 5 else 0]) for y in range(h) for x in range(w))
bw = b"".join((b"\0\0\0" if (x * y) % 3 else b"\xff\xff\xff") + (b"\xff" if (x + 2 * y) % 4 else b"\0") for y in range(h) for x in range(w))
head = b"P7\nWIDTH 20\nHEIGHT 20\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n"
sys.stdout.buffer.write(head + px + head + bw)
)PY");
    size_t half = pam.size() / 2;
    std::string colour = TempPath("c.png"), mono = TempPath("m.png");
    WriteFile(colour, Tool("pamtopng", pam.substr(0, half)));
    WriteFile(mono, Tool("pamtopng", pam.substr(half)));
    struct Case {
        const char* options;
        const char* png;
    } cases[] = {{"-b 32", "c"}, {"-b 1", "m"}, {"-r", "c"}, {"--cursor -X 2 -Y 3 -b 32", "c"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        std::string ico = TempPath("t.ico"), out = TempPath(std::string("x") + c.png);
        Tool(std::string("icotool -c -o ") + ico + " " + c.options + " " +
             (c.png[0] == 'c' ? colour : mono));
        Tool("rm -rf " + out + " && mkdir " + out + " && icotool -x -o " + out + " " + ico);
        int32_t w = 0, h = 0;
        std::string expected;
        ASSERT_TRUE(NetpbmToRgba(Tool("pngtopam -alphapam " + out + "/*.png"), &w, &h, &expected));
        int32_t dw = 0, dh = 0;
        EXPECT_EQ(IcoDecode(Tool("cat " + ico), 0, &dw, &dh), expected);
        EXPECT_EQ(dw, w);
    }
}

} // namespace
