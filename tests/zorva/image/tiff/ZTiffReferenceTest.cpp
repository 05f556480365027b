// TIFF decoding against tiff2rgba over one table: every supported pixel kind
// written by tifffile, rewritten by tiffcp with each compression, predictor,
// byte order and in tiles, then decoded by both sides; kinds outside the
// supported set decode to nothing.
#include "ZImageDecode.h"
#include "ZImageTestUtil.h"
#include "ZTestSupport.h"
#include "ZTestText.h"
#include "ZTiffFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

using namespace zimage;

namespace {

// Argument: the folder. Writes case files "<n>.tif" (and "<n>.rgba", the
// reference pixels, for supported kinds) and prints one line per case:
// "<n> <supported 0/1> <width> <height> <label>".
const char* kTable = R"PY(
import subprocess, sys, numpy as np, tifffile
folder = sys.argv[1]
rng = np.random.default_rng(7)
W, H = 37, 23
def px(shape, dtype=np.uint8):
    v = rng.integers(0, 256, shape).astype(np.uint16)
    return (v * 257).astype(np.uint16) if dtype == np.uint16 else v.astype(np.uint8)
sources = {
  'rgb8': (px((H, W, 3)), dict(photometric='rgb'), 1),
  'rgba8': (px((H, W, 4)), dict(photometric='rgb', extrasamples=['assocalpha']), 1),
  'rgb16': (px((H, W, 3), np.uint16), dict(photometric='rgb'), 1),
  'rgba16': (px((H, W, 4), np.uint16), dict(photometric='rgb', extrasamples=['assocalpha']), 1),
  'grey8': (px((H, W)), dict(photometric='minisblack'), 1),
  'white8': (px((H, W)), dict(photometric='miniswhite'), 1),
  'grey16': (px((H, W), np.uint16), dict(photometric='minisblack'), 1),
  'greyalpha8': (px((H, W, 2)), dict(photometric='minisblack', extrasamples=['unassalpha']), 1),
  # tiff2rgba drops the alpha of 16-bit grey: alpha is checked apart.
  'greyalpha16': (px((H, W, 2), np.uint16), dict(photometric='minisblack', extrasamples=['unassalpha']), 0),
  'bilevel': (rng.random((H, W)) > 0.5, dict(photometric='minisblack'), 1),
  'bilevelwhite': (rng.random((H, W)) > 0.5, dict(photometric='miniswhite'), 1),
}
modes = ['none', 'lzw', 'lzw:2', 'zip', 'zip:2', 'packbits']
n = 0
def run(*args): subprocess.run(args, check=True, capture_output=True)
for name, (data, kw, _) in sources.items():
    src = f'{folder}/src-{name}.tif'
    tifffile.imwrite(src, data, **kw)
    for mode in modes:
        if mode.endswith(':2') and name.startswith('bilevel'): continue
        for order in ['-B', '-L']:
            for tiles in [[], ['-t', '-w', '16', '-l', '16']]:
                out = f'{folder}/{n}.tif'
                strips = [] if tiles else ['-r', '5']
                run('tiffcp', '-c', mode, order, *tiles, *strips, src, out)
                # tiff2rgba misplaces the clipped edge tiles of 2-byte grey
                # pixels: those take the stripped file's reference.
                shifted = tiles and name in ('grey16', 'greyalpha8', 'greyalpha16')
                run('tiff2rgba', '-c', 'none', src if shifted else out, f'{folder}/ref.tif')
                ref = tifffile.imread(f'{folder}/ref.tif')
                if name == 'greyalpha16':  # alpha by the rule: the high byte
                    ref[:, :, 3] = (data[:, :, 1] >> 8).astype(np.uint8)
                open(f'{folder}/{n}.rgba', 'wb').write(ref.astype(np.uint8).tobytes())
                print(n, 1, W, H, name, mode, order, 'tiles' if tiles else 'strips')
                n += 1
# Kinds outside the supported set: palette, CMYK, YCbCr/JPEG, planar.
img = px((H, W, 3))
tifffile.imwrite(f'{folder}/pal.tif', px((H, W)), photometric='palette',
                 colormap=rng.integers(0, 65536, (3, 256)).astype(np.uint16))
tifffile.imwrite(f'{folder}/cmyk.tif', px((H, W, 4)), photometric='separated')
tifffile.imwrite(f'{folder}/planar.tif', np.moveaxis(img, 2, 0), photometric='rgb', planarconfig='separate')
run('tiffcp', '-c', 'jpeg', f'{folder}/src-rgb8.tif', f'{folder}/jpeg.tif')
for name in ['pal', 'cmyk', 'planar', 'jpeg']:
    run('cp', f'{folder}/{name}.tif', f'{folder}/{n}.tif')
    print(n, 0, W, H, name)
    n += 1
)PY";

// Compares TIFF decoding with the libtiff tools and Pillow on files made while the test runs. The
// script in kTable writes numbered files with their reference pixels and prints one line for each,
// which MakeTable parses into TiffRefCase records. TableFolder and Table keep the folder and the
// records in function statics, so two tests share one slow run of the script. The first test
// compares pixels, the second compares directory entries with tiffdump's text, and the third makes
// its own files for extra samples that are not alpha.
struct TiffRefCase {
    int number = 0;
    bool supported = false;
    int width = 0, height = 0;
    std::string label;
};

// The script is passed as code and not as a file with arguments, so sys.argv is set by a line put
// in front of it. The folder is pasted between single quotes and must therefore contain no quote
// or backslash.
std::vector<TiffRefCase> MakeTable(const std::string& folder) {
    std::istringstream lines(
        Python(std::string("import sys; sys.argv = ['', '") + folder + "']\n" + kTable));
    std::vector<TiffRefCase> cases;
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        TiffRefCase c;
        int supported = 0;
        in >> c.number >> supported >> c.width >> c.height;
        // Takes the rest of the line, spaces included. From "12 1 37 23 rgb8 zip:2 -B tiles" the
        // label is " rgb8 zip:2 -B tiles", which names the failing combination in a trace.
        std::getline(in, c.label);
        c.supported = supported != 0;
        cases.push_back(c);
    }
    return cases;
}

const std::string& TableFolder() {
    // The folder is created inside the initialiser, so it exists before any caller can see its
    // name, and the command runs only once.
    static const std::string folder = [] {
        std::string made = TempPath("tiff-table");
        Tool("mkdir -p " + made);
        return made;
    }();
    return folder;
}

// Written once for the tests of this file.
const std::vector<TiffRefCase>& Table() {
    // The first caller pays for the whole script and later ones get the same list. As each test
    // asks for the table itself, the tests can run alone or in any order.
    static const std::vector<TiffRefCase> cases = MakeTable(TableFolder());
    return cases;
}

// One entry line of tiffdump: "Name (tag) TYPE (type) count<values>".
struct DumpLine {
    uint32_t tag = 0, type = 0, count = 0;
    // The text between the angle brackets, still unparsed because its form depends on the type.
    std::string values;
};

// Finds the separators from left to right. In "ImageWidth (256) SHORT (3) 1<37>" they are at 10,
// 22, 25 and 28, which gives tag 256, type 3, count 1 and values "37". Returns false for lines of
// any other form, and then out may be partly filled.
bool ParseDumpLine(const std::string& text, DumpLine* out) {
    size_t tagAt = text.find(" ("), typeAt = text.find(" (", tagAt + 2);
    size_t countAt = text.find(") ", typeAt + 2), open = text.find('<', countAt);
    // Checking after all the searches is enough: npos + 2 wraps round to 1, so a failed search
    // only makes the next one start near the front. Because the npos tests come first, text cannot
    // be empty when back() is called.
    if (tagAt == std::string::npos || typeAt == std::string::npos || countAt == std::string::npos ||
        open == std::string::npos || text.back() != '>')
        return false;
    if (sscanf(text.c_str() + tagAt, " (%u)", &out->tag) != 1 ||
        sscanf(text.c_str() + typeAt, " (%u)", &out->type) != 1 ||
        sscanf(text.c_str() + countAt, ") %u<", &out->count) != 1)
        return false;
    // The length leaves out the opening bracket and the closing one: 32 - 28 - 2 = 2 characters in
    // the example.
    out->values = text.substr(open + 1, text.size() - open - 2);
    return true;
}

// A failed read is recorded as a test failure but does not stop the caller, which goes on with
// whatever the string holds.
std::string TiffRefReadAll(const std::string& path) {
    std::string s;
    EXPECT_TRUE(ztest::ReadFile(path, &s)) << path;
    return s;
}

} // namespace

TEST(ZTiffReference, DecodesLikeTiff2rgba) {
    const std::string& folder = TableFolder();
    const std::vector<TiffRefCase>& cases = Table();
    // The script yields 248 supported cases: nine kinds with six compression modes and two bilevel
    // kinds with four, each in two byte orders and in strips and tiles. Four unsupported files
    // follow. The limit catches a script that ended early, which would otherwise leave few or no
    // cases to fail.
    ASSERT_GT(cases.size(), 200u);
    for (const TiffRefCase& c : cases) {
        SCOPED_TRACE(c.label);
        std::string path = folder + "/" + std::to_string(c.number);
        std::string bytes = TiffRefReadAll(path + ".tif");
        int32_t w = 0, h = 0;
        ZBytes pixels;
        bool ok = ZDecodeImageRgba(reinterpret_cast<const uint8_t*>(bytes.data()),
                                   uint32_t(bytes.size()), ZString(), &w, &h, &pixels);
        // These files have no reference pixels, so the loop moves on before it would try to read
        // them.
        if (!c.supported) {
            EXPECT_FALSE(ok);
            continue;
        }
        ASSERT_TRUE(ok);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        std::string want = TiffRefReadAll(path + ".rgba");
        std::string got = String(pixels);
        // Has to stop the test on a difference: the mismatch call below takes no end for want and
        // would read beyond it if got were longer.
        ASSERT_EQ(got.size(), want.size());
        // Equal contents put the index at the end, so one comparison covers the whole picture.
        // Otherwise it is the first wrong byte, and dividing by 4 names the pixel: byte 10 belongs
        // to pixel 2.
        size_t at = std::mismatch(got.begin(), got.end(), want.begin()).first - got.begin();
        EXPECT_EQ(at, got.size()) << "first difference at pixel " << at / 4;
    }
}

// Every IFD0 entry of the table's files as tiffdump lists it: tag, type,
// count, and each value of the integer arrays.
TEST(ZTiffReference, EntriesLikeTiffdump) {
    const std::string& folder = TableFolder();
    const std::vector<TiffRefCase>& cases = Table();
    // Every seventh file keeps the number of tiffdump runs down to 36. As 7 shares no factor with
    // the four variants of each mode, the picks still move through both byte orders and both
    // layouts.
    for (size_t i = 0; i < cases.size(); i += 7) {
        SCOPED_TRACE(cases[i].label);
        std::string path = folder + "/" + std::to_string(cases[i].number) + ".tif";
        std::string bytes = TiffRefReadAll(path);
        ZTiffFile f;
        ASSERT_TRUE(f.Parse(reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size())));
        std::istringstream dump(Tool("tiffdump " + path));
        std::string text;
        int32_t entry = 0;
        while (std::getline(dump, text)) {
            // Stops at the second directory, as the comparison is with the entries of the first
            // alone.
            if (text.rfind("Directory 1", 0) == 0) break;
            DumpLine m;
            if (!ParseDumpLine(text, &m)) continue;
            // Must come before Entry, so that extra lines from tiffdump end the test and do not
            // index past the last entry.
            ASSERT_LT(entry, f.EntryCount());
            const ZTiffEntry& e = f.Entry(entry);
            EXPECT_EQ(e.tag, m.tag) << text;
            EXPECT_EQ(e.type, m.type) << text;
            EXPECT_EQ(e.count, m.count) << text;
            // Types 3 and 4 are SHORT and LONG, which tiffdump prints as plain numbers. The limit
            // of 8 is the size of the array below.
            if ((e.type == 3 || e.type == 4) && e.count <= 8) {
                uint32_t values[8];
                ASSERT_TRUE(f.ReadArray(entry, values, e.count)) << text;
                std::istringstream want(m.values);
                for (uint32_t k = 0; k < e.count; ++k) {
                    // If the text runs out of numbers, v stays 0 and any other value in the file
                    // shows up as a difference.
                    uint32_t v = 0;
                    want >> v;
                    EXPECT_EQ(values[k], v) << text;
                }
            }
            ++entry;
        }
        // Covers the other direction: entries that the parser reports but tiffdump does not list.
        EXPECT_EQ(entry, f.EntryCount());
    }
}

// An extra sample declared unspecified (ExtraSamples 0) is not alpha: grey
// with such a sample against tiff2rgba, RGB against Pillow's RGBX (tiff2rgba
// takes a fourth RGB sample for alpha whatever it is declared).
TEST(ZTiffReference, UnspecifiedExtraSampleIsSkipped) {
    // The seed is fixed, so each run produces the same samples. File and reference are sent with a
    // length before each, since both are binary and could contain any separator.
    std::string out = Python(R"PY(
import io, os, struct, subprocess, sys, tempfile, numpy as np, tifffile
from PIL import Image
rng = np.random.default_rng(3)
H, W = 9, 13
folder = tempfile.mkdtemp()
def tiff2rgba(data):
    src, ref = folder + '/src.tif', folder + '/ref.tif'
    open(src, 'wb').write(data)
    subprocess.run(['tiff2rgba', '-c', 'none', src, ref], check=True, capture_output=True)
    return tifffile.imread(ref).astype(np.uint8).tobytes()
def pillow(data):
    return Image.open(io.BytesIO(data)).convert('RGBA').tobytes()
cases = (((H, W, 2), np.uint8, 'minisblack', tiff2rgba),
         ((H, W, 2), np.uint16, 'minisblack', tiff2rgba),
         ((H, W, 4), np.uint8, 'rgb', pillow))
for shape, dtype, photometric, reference in cases:
    b = io.BytesIO()
    tifffile.imwrite(b, rng.integers(0, 65536, shape).astype(dtype), photometric=photometric,
                     extrasamples=['unspecified'])
    for part in (b.getvalue(), reference(b.getvalue())):
        sys.stdout.buffer.write(struct.pack('>I', len(part)) + part)
)PY");
    std::vector<std::string> parts = ztest::SizedParts(out);
    ASSERT_EQ(parts.size(), 6u);
    size_t at = 0;
    // The labels must stay in the order of the script's cases tuple, because nothing in the output
    // says which pair is which.
    for (const char* what : {"grey 8", "grey 16", "RGB 8"}) {
        SCOPED_TRACE(what);
        // The two declarators are evaluated from left to right, so file takes the even part and
        // want the odd one after it.
        const std::string &file = parts[at++], &want = parts[at++];
        int32_t w = 0, h = 0;
        ZBytes pixels;
        ASSERT_TRUE(ZDecodeImageRgba(reinterpret_cast<const uint8_t*>(file.data()),
                                     uint32_t(file.size()), ZString(), &w, &h, &pixels));
        EXPECT_EQ(String(pixels), want);
    }
}
