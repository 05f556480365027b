// Exif blocks of JPEG files and the embedded previews of raw files: files
// written by exiftool and by a small raw writer, with hand-made damage.
#include "ZExifInfo.h"
#include "ZImageDecode.h"
#include "ZImageTestUtil.h"
#include "ZTestSupport.h"
#include "ZTiffTestUtil.h"

#include <gtest/gtest.h>

using namespace zimage;

namespace {

const uint8_t* ExifU8(const std::string& s) {
    return reinterpret_cast<const uint8_t*>(s.data());
}

// A small JPEG from Pillow, w x h, one flat colour.
std::string ExifJpeg(int w, int h, int grey) {
    return Python("import io, sys\nfrom PIL import Image\nb = io.BytesIO()\nImage.new('L', (" +
                  std::to_string(w) + ", " + std::to_string(h) + "), " + std::to_string(grey) +
                  ").save(b, 'JPEG')\nsys.stdout.buffer.write(b.getvalue())");
}

std::string App1(const std::string& payload) {
    std::string seg = "\xff\xe1";
    PutBe16(seg, uint32_t(payload.size() + 2));
    return seg + payload;
}

// SOI, the given segments, then the rest of a real JPEG after its SOI.
std::string WithSegments(const std::string& jpeg, const std::string& segments) {
    return jpeg.substr(0, 2) + segments + jpeg.substr(2);
}

// An Exif TIFF whose IFD0 points at an Exif IFD holding ColorSpace.
std::string ExifTiff(bool be, uint32_t colorSpace) {
    TiffIfd ifd0;
    ifd0.offsetsTag = 0;
    ifd0.fields = {{271, 3, {7}}};
    std::string noPointer = MakeTiff(be, {ifd0});
    // The Exif IFD goes right after IFD0 (26 bytes at 8 with one entry,
    // 38 with two).
    ifd0.fields.push_back({34665, 4, {8 + 2 + 24 + 4}});
    TiffIfd exif;
    exif.offsetsTag = 0;
    exif.fields = {{0xA001, 3, {colorSpace}}};
    std::string file = MakeTiff(be, {ifd0, exif});
    // MakeTiff chains the second IFD; unlink it so only the pointer leads there.
    std::string unlinked = file;
    size_t next = 8 + 2 + 24;
    unlinked.replace(next, 4, std::string(4, '\0'));
    return colorSpace ? unlinked : noPointer;
}

} // namespace

TEST(ZExifInfo, ColorSpaceFromExiftool) {
    std::string path = TempPath("exif-cs.jpg");
    WriteFile(path, ExifJpeg(16, 8, 90));
    for (int cs : {1, 2}) {
        Tool("exiftool -q -overwrite_original -ColorSpace#=" + std::to_string(cs) + " " + path);
        std::string file;
        ASSERT_TRUE(ztest::ReadFile(path, &file));
        ZExifInfo info;
        ASSERT_TRUE(info.ParseJpeg(ExifU8(file), int64_t(file.size())));
        EXPECT_GT(info.ExifCount(), 0);
        EXPECT_EQ(info.ColorSpace(), uint32_t(cs));
    }
}

TEST(ZExifInfo, SegmentsAndIfds) {
    std::string jpeg = ExifJpeg(8, 8, 10);
    for (bool be : {false, true}) {
        SCOPED_TRACE(be ? "MM" : "II");
        std::string sound = App1("Exif" + std::string(2, '\0') + ExifTiff(be, 2));
        std::string damaged = App1("Exif" + std::string(2, '\0') + "II*\0\xff\xff\0\0");
        ZExifInfo info;
        EXPECT_TRUE(info.ParseJpeg(ExifU8(WithSegments(jpeg, damaged + sound)),
                                   int64_t(jpeg.size() + damaged.size() + sound.size())));
        EXPECT_EQ(info.ColorSpace(), 2u);
        EXPECT_EQ(info.BigEndian(), be);
        // No Exif IFD pointer: parses, with nothing in the Exif IFD.
        std::string plain = App1("Exif" + std::string(2, '\0') + ExifTiff(be, 0));
        std::string file = WithSegments(jpeg, plain);
        EXPECT_TRUE(info.ParseJpeg(ExifU8(file), int64_t(file.size())));
        EXPECT_EQ(info.ExifCount(), 0);
        EXPECT_EQ(info.ColorSpace(), 0u);
    }
    // After the start of scan it is not looked for.
    std::string sound = App1("Exif" + std::string(2, '\0') + ExifTiff(false, 2));
    size_t sos = jpeg.find("\xff\xda");
    std::string late = jpeg.substr(0, sos + 2) + sound + jpeg.substr(sos + 2);
    ZExifInfo info;
    EXPECT_FALSE(info.ParseJpeg(ExifU8(late), int64_t(late.size())));
    EXPECT_FALSE(info.ParseJpeg(ExifU8(jpeg), 3));
    EXPECT_FALSE(info.IsLoaded());
}

namespace {

// A raw-like TIFF: IFD0 (thumbnail through JPEGInterchangeFormat) chained
// to itself through IFD1 and back, and a SubIFD whose single strip is a
// JPEG (Compression 7).
const char* kRawWriter = R"PY(
import struct, sys
thumb, full, bad = sys.stdin.buffer.read().split(b'--cut--')
E = '<'
def ifd(entries, next_at):
    out = struct.pack(E + 'H', len(entries))
    for tag, typ, count, value in sorted(entries):
        out += struct.pack(E + 'HHII', tag, typ, count, value)
    return out + struct.pack(E + 'I', next_at)
# layout: header | IFD0 | IFD1 | SubIFD | thumb | full | bad
ifd0_at, ifd1_at, sub_at = 8, 8 + 2 + 12 * 5 + 4, 8 + 2 + 12 * 5 + 4 + 2 + 12 * 3 + 4
data_at = sub_at + 2 + 12 * 5 + 4
thumb_at, full_at = data_at, data_at + len(thumb)
bad_at = full_at + len(full)
ifd0 = ifd([(256, 4, 1, 160), (257, 4, 1, 120), (513, 4, 1, thumb_at), (514, 4, 1, len(thumb)),
            (330, 4, 1, sub_at)], ifd1_at)
ifd1 = ifd([(513, 4, 1, bad_at), (514, 4, 1, len(bad)), (256, 4, 1, 1)], ifd0_at)  # loops back
sub = ifd([(256, 4, 1, 640), (257, 4, 1, 480), (259, 3, 1, 7), (273, 4, 1, full_at),
           (279, 4, 1, len(full))], 0)
sys.stdout.buffer.write(b'II*\0' + struct.pack('<I', 8) + ifd0 + ifd1 + sub + thumb + full + bad)
)PY";

} // namespace

TEST(ZExifRawPreview, LargestJpegWins) {
    std::string thumb = ExifJpeg(160, 120, 200), full = ExifJpeg(640, 480, 50);
    std::string bad = "XX" + std::string(full.size() + 100, 'j'); // larger, but not a JPEG
    std::string raw = Python(kRawWriter, thumb + "--cut--" + full + "--cut--" + bad);
    ZBytes preview;
    ASSERT_TRUE(ZExifFindRawPreview(ExifU8(raw), int64_t(raw.size()), &preview));
    EXPECT_EQ(String(preview), full);
    std::string path = TempPath("raw.tif");
    WriteFile(path, raw);
    EXPECT_EQ(Tool("exiftool -b -PreviewImage " + path), full);

    // The front end: the TIFF does not decode itself, so the preview does.
    int32_t w = 0, h = 0;
    ZBytes pixels;
    ASSERT_TRUE(ZDecodeImageRgba(ExifU8(raw), uint32_t(raw.size()), ZString(), &w, &h, &pixels));
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);

    // Without the SubIFD's JPEG the thumbnail is the best left.
    std::string noFull = raw;
    size_t at = noFull.find(full);
    noFull[at] = 0;
    ASSERT_TRUE(ZExifFindRawPreview(ExifU8(noFull), int64_t(noFull.size()), &preview));
    EXPECT_EQ(String(preview), thumb);
    EXPECT_FALSE(ZExifFindRawPreview(ExifU8(raw), 7, &preview));
}
