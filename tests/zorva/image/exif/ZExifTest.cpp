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

namespace {

// CR2-like files: the CR2 header, IFD0 holding a 96 x 64 JPEG preview as
// its one strip (Compression 6), IFD1 a 16 x 8 thumbnail through
// JPEGInterchangeFormat, and IFD2 the sensor data as a lossless (SOF3) JPEG
// strip, the largest of the three. Writes <folder>/<kind>.cr2 for each way
// of coding the preview; argv[1]: the folder.
const char* kCr2Writer = R"PY(
import io, struct, sys
from PIL import Image
def jpeg(w, h, **kw):
    b = io.BytesIO()
    Image.linear_gradient('L').resize((w, h)).convert('RGB').save(b, 'JPEG', **kw)
    return b.getvalue()
def ifd(entries, next_at):
    out = struct.pack('<H', len(entries))
    for e in sorted(entries):
        out += struct.pack('<HHII', *e)
    return out + struct.pack('<I', next_at)
dht = b'\xff\xc4' + struct.pack('>H', 21) + b'\x00' + bytes([0, 2] + [0] * 14) + b'\x00\x01'
sof3 = b'\xff\xc3' + struct.pack('>HBHHB', 14, 14, 64, 80, 2) + b'\x01\x11\x00\x02\x11\x00'
sos = b'\xff\xda' + struct.pack('>HB', 10, 2) + b'\x01\x00\x02\x00\x01\x00\x00'
raw = b'\xff\xd8' + dht + sof3 + sos + bytes(i * 7 % 255 for i in range(20000)) + b'\xff\xd9'
thumb = jpeg(16, 8)
for kind in ('baseline', 'extended', 'progressive'):
    preview = jpeg(96, 64, progressive=kind == 'progressive')
    if kind == 'extended':
        at = preview.index(b'\xff\xc0')
        preview = preview[:at + 1] + b'\xc1' + preview[at + 2:]
    ifd0_at = 16
    ifd1_at = ifd0_at + 2 + 12 * 5 + 4
    ifd2_at = ifd1_at + 2 + 12 * 2 + 4
    p_at = ifd2_at + 2 + 12 * 5 + 4
    t_at, r_at = p_at + len(preview), p_at + len(preview) + len(thumb)
    ifd0 = ifd([(256, 3, 1, 96), (257, 3, 1, 64), (259, 3, 1, 6), (273, 4, 1, p_at),
                (279, 4, 1, len(preview))], ifd1_at)
    ifd1 = ifd([(513, 4, 1, t_at), (514, 4, 1, len(thumb))], ifd2_at)
    ifd2 = ifd([(256, 3, 1, 80), (257, 3, 1, 64), (259, 3, 1, 6), (273, 4, 1, r_at),
                (279, 4, 1, len(raw))], 0)
    open(f'{sys.argv[1]}/{kind}.cr2', 'wb').write(
        b'II*\0' + struct.pack('<I', 16) + b'CR\x02\x00' + struct.pack('<I', ifd2_at) + ifd0 +
        ifd1 + ifd2 + preview + thumb + raw)
)PY";

} // namespace

// The lossless sensor strip is passed over for the largest JPEG the decoder
// reads: the preview exiftool extracts, decoded like djpeg's picture of it.
TEST(ZExifRawPreview, LosslessSensorStripIsPassedOver) {
    std::string folder = TempPath("cr2"), writer = TempPath("cr2.py");
    Tool("mkdir -p " + folder);
    WriteFile(writer, kCr2Writer);
    Tool("/usr/bin/python3 " + writer + " " + folder);
    Tool("exiftool -q -b -PreviewImage -w " + folder + "/%f.jpg " + folder);
    for (const char* kind : {"baseline", "extended", "progressive"}) {
        SCOPED_TRACE(kind);
        std::string base = folder + "/" + kind, raw, preview;
        ASSERT_TRUE(ztest::ReadFile(base + ".cr2", &raw));
        ASSERT_TRUE(ztest::ReadFile(base + ".jpg", &preview));
        ASSERT_NE(raw.find("\xff\xc3"), std::string::npos);
        ASSERT_GT(preview.size(), 100u);
        ZBytes found;
        ASSERT_TRUE(ZExifFindRawPreview(ExifU8(raw), int64_t(raw.size()), &found));
        EXPECT_EQ(String(found), preview);

        int32_t rw = 0, rh = 0;
        std::string reference;
        ASSERT_TRUE(NetpbmToRgba(Tool("djpeg -dct int -nosmooth -pnm " + base + ".jpg"), &rw, &rh,
                                 &reference));
        int32_t w = 0, h = 0;
        ZBytes pixels;
        ASSERT_TRUE(
            ZDecodeImageRgba(ExifU8(raw), uint32_t(raw.size()), ZString(), &w, &h, &pixels));
        EXPECT_EQ(w, 96);
        EXPECT_EQ(h, 64);
        std::string ours = String(pixels);
        ASSERT_EQ(ours.size(), reference.size());
        int32_t worst = 0;
        for (size_t i = 0; i < ours.size(); i++)
            worst = std::max(worst, std::abs(int32_t(uint8_t(ours[i])) - uint8_t(reference[i])));
        EXPECT_LE(worst, 3);
    }
}
