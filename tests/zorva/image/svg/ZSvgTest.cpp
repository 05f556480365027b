// The SVG rasteriser: its own rules as a table of small documents, coarse
// geometry against rsvg-convert, and the pixel-test budget.
#include "ZSvg.h"
#include "ZImageDecode.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Renders small SVG documents with ZRasterizeSvg and checks single pixels of the result. Draw
// fills a Raster, SvgDoc wraps one element in a canvas whose coordinates equal pixel positions,
// and Rgba turns a pixel into text for comparison. Pixel access has no bounds check, so each test
// asserts ok before reading. Other tests call the blending and scanning helpers directly, compare
// covered areas with rsvg-convert, whose PNG is decoded into a second Raster, or limit the
// processor time of a heavy document.
struct Raster {
    bool ok = false;
    int32_t w = 0, h = 0;
    ZBytes px;
    // Four bytes a pixel, rows without padding: on a 256-wide canvas (30, 30) starts at (30 * 256
    // + 30) * 4 = 30840. The pointer is good only while px is alive and unchanged.
    const uint8_t* At(int32_t x, int32_t y) const { return px.Data() + (int64_t(y) * w + x) * 4; }
    std::string Rgba(int32_t x, int32_t y) const {
        const uint8_t* p = At(x, y);
        return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) +
               "," + std::to_string(p[3]);
    }
};

Raster Draw(const std::string& svg) {
    Raster r;
    r.ok = ZRasterizeSvg(reinterpret_cast<const uint8_t*>(svg.data()), uint32_t(svg.size()), &r.w,
                         &r.h, &r.px);
    return r;
}

// A 256 x 256 canvas at 1:1 with one element in it.
std::string SvgDoc(const std::string& body, const std::string& rootAttrs = "") {
    // rootAttrs lands inside the root tag, which lets a case set the fill that elements fall back
    // to.
    return "<svg width='256' height='256' " + rootAttrs + ">" + body + "</svg>";
}

// The longer side is brought into the range 256 to 1024 with the ratio kept: 24 x 24 grows to 256
// x 256, 2000 x 1000 shrinks to 1024 x 512, and 4000 x 10 gives 1024 x 2.56, rounded to 3. A size
// already in the range, such as 300 x 50, stays.
TEST(ZRasterizeSvg, CanvasSize) {
    // Units are dropped, not converted, so a height of 50% counts as 50. Width and height win over
    // the viewBox: 9000 x 9000 with a 1 x 1 viewBox ends at the upper limit of 1024, not at the
    // 256 to which a tiny size is raised.
    struct Case {
        const char* root;
        int32_t w, h;
    } cases[] = {
        {"<svg width='24' height='24'></svg>", 256, 256},
        {"<svg viewBox='0 0 2000 1000'></svg>", 1024, 512},
        {"<svg xmlns='http://www.w3.org/2000/svg'></svg>", 256, 256},
        {"<svg width='4000' height='10'></svg>", 1024, 3},
        {"<SVG width='300px' height='50%'></SVG>", 300, 50},
        {"<svg width='9000' height='9000' viewBox='0 0 1 1'></svg>", 1024, 1024},
        {"<?xml version='1.0'?><!-- c --><svg width='512' height='64'>", 512, 64},
    };
    for (const Case& c : cases) {
        Raster r = Draw(c.root);
        ASSERT_TRUE(r.ok) << c.root;
        EXPECT_EQ(r.w, c.w) << c.root;
        EXPECT_EQ(r.h, c.h) << c.root;
        EXPECT_EQ(r.Rgba(0, 0), "0,0,0,0");
    }
    // The last string never closes its root tag and is refused, whereas the table above accepts a
    // root that is closed but has no end tag.
    for (const char* bad : {"", "<svg>", "<html><body></body></html>", "<svg width='1' height='1'"})
        EXPECT_FALSE(Draw(bad).ok) << bad;
}

// Colours that cannot be read, such as rgb() or a bad hex digit, fall back to the root's fill,
// which is 51,65,85 unless the root sets one. Names come from the rasteriser's own palette: red is
// 239,68,68 and blue 59,130,246, not the CSS values. A fill on a group does not reach its
// children.
TEST(ZRasterizeSvg, Rules) {
    struct Case {
        const char* what;
        // Curves are checked between the chord and the bend. The quadratic's middle is at y = 0.25
        // * 100 + 0.5 * 0 + 0.25 * 100 = 50, so y = 90 is inside; the cubic's middle is at y = 25,
        // so y = 50 is inside.
        std::string doc;
        // The probe sits where a broken rule would change the colour. With the arc skipped, the
        // path is the triangle (0,0), (100,0), (100,100), which holds (70,30) but not (150,150).
        // In the case without a corner at the origin, a false point at (0,0) would paint row 50
        // from about x = 50 to x = 66, and the probe at x = 60 would show it.
        int32_t x, y;
        const char* rgba;
    } cases[] = {
        {"root fill by default", SvgDoc("<rect x='10' y='10' width='50' height='50'/>"), 30, 30,
         "51,65,85,255"},
        {"root fill given", SvgDoc("<rect x='10' y='10' width='50' height='50'/>", "fill='#0f0'"),
         30, 30, "0,255,0,255"},
        {"fill none", SvgDoc("<rect x='10' y='10' width='50' height='50' fill='none'/>"), 30, 30,
         "0,0,0,0"},
        {"rgb() takes the root's", SvgDoc("<rect width='50' height='50' fill='rgb(1,2,3)'/>"), 5, 5,
         "51,65,85,255"},
        {"#F00", SvgDoc("<rect width='50' height='50' fill='#F00'/>"), 5, 5, "255,0,0,255"},
        {"#ff0000", SvgDoc("<rect width='50' height='50' fill='#ff0000'/>"), 5, 5, "255,0,0,255"},
        {"red", SvgDoc("<rect width='50' height='50' fill='red'/>"), 5, 5, "239,68,68,255"},
        {"Red", SvgDoc("<rect width='50' height='50' fill=' Red '/>"), 5, 5, "239,68,68,255"},
        {"grey", SvgDoc("<rect width='50' height='50' fill=\"grey\"/>"), 5, 5, "128,128,128,255"},
        {"bad hex digit", SvgDoc("<rect width='50' height='50' fill='#ff00zz'/>"), 5, 5,
         "51,65,85,255"},
        {"path closed", SvgDoc("<path d='M10 10L200 10L200 200Z' fill='blue'/>"), 150, 100,
         "59,130,246,255"},
        {"path with spaces", SvgDoc("<path d=' M 10 10 L 200 10 L 200 200 Z ' fill='blue'/>"), 150,
         100, "59,130,246,255"},
        {"path outside the triangle", SvgDoc("<path d='M10 10L200 10L200 200Z' fill='blue'/>"), 50,
         150, "0,0,0,0"},
        {"inner subpath is no hole",
         SvgDoc("<path d='M0 0H200V200H0Z M50 50H150V150H50Z' fill='#00f'/>"), 100, 100,
         "0,0,255,255"},
        {"arc skipped, next from the point before",
         SvgDoc("<path d='M0 0 L100 0 A 5 5 0 0 1 200 200 L100 100 Z' fill='#00f'/>"), 70, 30,
         "0,0,255,255"},
        {"arc draws nothing itself",
         SvgDoc("<path d='M0 0 L100 0 A 5 5 0 0 1 200 200 L100 100 Z' fill='#00f'/>"), 150, 150,
         "0,0,0,0"},
        {"relative commands", SvgDoc("<path d='m10 10 h100 v100 h-100 z' fill='#00f'/>"), 100, 100,
         "0,0,255,255"},
        {"odd point count drops the last",
         SvgDoc("<polygon points='0,0 200,0 200,200 0' fill='#00f'/>"), 150, 50, "0,0,255,255"},
        {"odd point count: no fourth corner",
         SvgDoc("<polygon points='0,0 200,0 200,200 0' fill='#00f'/>"), 20, 150, "0,0,0,0"},
        {"group fill ignored", SvgDoc("<g fill='#f00'><rect width='50' height='50'/></g>"), 5, 5,
         "51,65,85,255"},
        {"defs drawn like the rest", SvgDoc("<defs><rect width='50' height='50'/></defs>"), 5, 5,
         "51,65,85,255"},
        {"stroke width 0",
         SvgDoc("<line x1='0' y1='10' x2='100' y2='10' stroke='#f00' stroke-width='0'/>"), 50, 10,
         "0,0,0,0"},
        {"fill and stroke none",
         SvgDoc("<circle cx='50' cy='50' r='40' fill='none' stroke='none'/>"), 50, 50, "0,0,0,0"},
        {"circle", SvgDoc("<circle cx='50' cy='50' r='40' fill='#00f'/>"), 50, 50, "0,0,255,255"},
        {"circle edge", SvgDoc("<circle cx='50' cy='50' r='40' fill='#00f'/>"), 50, 95, "0,0,0,0"},
        {"ellipse", SvgDoc("<ellipse cx='100' cy='50' rx='90' ry='10' fill='#00f'/>"), 15, 50,
         "0,0,255,255"},
        {"x is not rx", SvgDoc("<rect rx='100' width='50' height='50' fill='#00f'/>"), 5, 5,
         "0,0,255,255"},
        {"polyline not filled",
         SvgDoc("<polyline points='0,0 200,0 200,200' fill='#00f' stroke='none'/>"), 150, 50,
         "0,0,0,0"},
        {"quadratic", SvgDoc("<path d='M0 100 Q100 0 200 100 Z' fill='#00f'/>"), 100, 90,
         "0,0,255,255"},
        {"cubic", SvgDoc("<path d='M0 100 C0 0 200 0 200 100 Z' fill='#00f'/>"), 100, 50,
         "0,0,255,255"},
        {"stray text ends the path without a point at the origin",
         SvgDoc("<path d='M100 100 L200 100 L200 200 # L0 0' fill='#00f'/>"), 190, 110,
         "0,0,255,255"},
        {"no corner at the origin", SvgDoc("<path d='M100 100 L200 100 L200 150 #' fill='#00f'/>"),
         60, 50, "0,0,0,0"},
        {"unknown element", SvgDoc("<text x='10' y='10' width='50' height='50'>hi</text>"), 20, 20,
         "0,0,0,0"},
    };
    for (const Case& c : cases) {
        Raster r = Draw(c.doc);
        ASSERT_TRUE(r.ok) << c.what;
        EXPECT_EQ(r.Rgba(c.x, c.y), c.rgba) << c.what;
    }
}

// Width 3 at 1:1: full strength within 1 pixel of the line, fading
// linearly to nothing at 2 pixels.
TEST(ZRasterizeSvg, StrokeEdge) {
    // The line runs along the border between rows 99 and 100, so the rows must match in pairs: 99
    // with 100, 98 with 101, 97 with 102.
    Raster r = Draw(SvgDoc("<line x1='0' y1='100' x2='256' y2='100' stroke='#ff0000' "
                           "stroke-width='3'/>"));
    ASSERT_TRUE(r.ok);
    // Pixel centres at y + 0.5: distances 0.5, 1.5, 2.5 from y = 100.
    EXPECT_EQ(r.Rgba(50, 100), "255,0,0,255");
    EXPECT_EQ(r.Rgba(50, 99), "255,0,0,255");
    // Distance 1.5 leaves a strength of 2 - 1.5 = 0.5, and 127.5 rounds to 128. Only alpha fades;
    // the colour stays at full red, so it is not premultiplied.
    EXPECT_EQ(r.Rgba(50, 101), "255,0,0,128");
    EXPECT_EQ(r.Rgba(50, 98), "255,0,0,128");
    EXPECT_EQ(r.Rgba(50, 102), "0,0,0,0");
    EXPECT_EQ(r.Rgba(50, 97), "0,0,0,0");
}

TEST(ZRasterizeSvg, BlendPixel) {
    uint8_t px[4] = {0, 0, 255, 255};
    ZSvgCanvas c{px, 1, 1, 100};
    // Half of red over opaque blue: both channels come to 127.5 and round to 128, while alpha
    // stays 255.
    ZRasterBlendPixel(&c, 0, 0, ZSvgColor{255, 0, 0, 255, false}, 0.5f);
    EXPECT_EQ(px[0], 128);
    EXPECT_EQ(px[2], 128);
    EXPECT_EQ(px[3], 255);
    // px holds a single pixel, so x = 1 has to be dropped before any write, which would land past
    // the array. This call and the next, with strength 0, both use green, so px[1] shows if either
    // one reached the pixel.
    ZRasterBlendPixel(&c, 1, 0, ZSvgColor{0, 255, 0, 255, false}, 1); // outside
    ZRasterBlendPixel(&c, 0, 0, ZSvgColor{0, 255, 0, 255, false}, 0);
    EXPECT_EQ(px[1], 0);
    EXPECT_EQ(ZHexDigitValue('F'), 15);
    EXPECT_EQ(ZHexDigitValue('g'), -1);
}

TEST(ZRasterizeSvg, ScanningHelpers) {
    // stroke-width stands before width on purpose: a search for the bare text would stop there and
    // return 4 instead of 7. The tag also has spaces around an equals sign, a unit, both kinds of
    // quotes and no closing bracket.
    std::string tag = "<rect stroke-width='4' width = \"7px\" x='-2.5' y='' rx='9'";
    const char* t = tag.data();
    const char* e = t + tag.size();
    EXPECT_EQ(ZSvgNumberAttribute(t, e, "width", -1), 7);
    EXPECT_EQ(ZSvgNumberAttribute(t, e, "x", -1), -2.5f);
    // An empty value gives the caller's default, just as the missing height does below.
    EXPECT_EQ(ZSvgNumberAttribute(t, e, "y", -1), -1);
    EXPECT_EQ(ZSvgNumberAttribute(t, e, "height", -1), -1);
    std::string d = "12.5L";
    const char* p = d.data();
    EXPECT_EQ(ZSvgReadPathNumber(&p, d.data() + d.size()), 12.5f);
    // The reader moves the pointer past the digits and leaves it on the next command letter, where
    // path parsing goes on.
    EXPECT_EQ(*p, 'L');
}

// Simple shapes in hex colours: the painted area matches rsvg-convert's.
TEST(ZRasterizeSvg, CoarseGeometryMatchesRsvg) {
    // Colours are in hex because the named ones differ from CSS. In the path with two subpaths
    // both run the same way round, so SVG's default nonzero rule fills the inner square as well
    // and the two renderers can agree.
    const char* docs[] = {
        "<svg width='64' height='64'><rect x='8' y='12' width='40' height='30' fill='#ff0000'/>"
        "</svg>",
        "<svg viewBox='0 0 32 32'><circle cx='16' cy='16' r='10' fill='#00ff00'/></svg>",
        "<svg width='200' height='100'><ellipse cx='100' cy='50' rx='80' ry='30' "
        "fill='#0000ff'/></svg>",
        "<svg width='300' height='300'><polygon points='150,20 280,280 20,280' fill='#123456'/>"
        "</svg>",
        "<svg width='300' height='300'><path d='M20 20 L280 20 L150 280 Z M60 40 h40 v40 h-40 z'"
        " fill='#abcdef'/></svg>",
        "<svg width='256' height='256'><line x1='20' y1='20' x2='230' y2='200' stroke='#00ff00' "
        "stroke-width='12'/></svg>",
        "<svg width='256' height='256'><path d='M20 200 C60 20 200 20 240 200 Z' fill='#884422'/>"
        "</svg>",
    };
    for (const char* doc : docs) {
        Raster ours = Draw(doc);
        ASSERT_TRUE(ours.ok);
        int code = 0;
        // The reference is drawn at our canvas size, since small documents are enlarged here: the
        // 64 x 64 one becomes 256 x 256.
        std::string png = ztest::RunCommand("rsvg-convert -f png -w " + std::to_string(ours.w) +
                                                " -h " + std::to_string(ours.h),
                                            doc, &code);
        ASSERT_EQ(code, 0) << doc;
        Raster ref;
        ASSERT_TRUE(ZDecodeImageRgba(reinterpret_cast<const uint8_t*>(png.data()),
                                     uint32_t(png.size()), ZString::FromCString(".png"), &ref.w,
                                     &ref.h, &ref.px));
        ASSERT_EQ(ref.w, ours.w);
        ASSERT_EQ(ref.h, ours.h);
        int64_t both = 0, either = 0, colourOff = 0;
        for (int32_t y = 0; y < ours.h; y++)
            for (int32_t x = 0; x < ours.w; x++) {
                // A pixel counts as covered from half alpha up, which turns soft edges into a yes
                // or no on both sides.
                bool a = ours.At(x, y)[3] >= 128, b = ref.At(x, y)[3] >= 128;
                both += a && b;
                either += a || b;
                // Colour is compared only where both pictures are fully opaque, as edge pixels may
                // be blended differently. Each channel more than 2 levels off adds one.
                if (a && b && ours.At(x, y)[3] == 255 && ref.At(x, y)[3] == 255)
                    for (int32_t i = 0; i < 3; i++)
                        colourOff += std::abs(ours.At(x, y)[i] - ref.At(x, y)[i]) > 2;
            }
        // Two blank pictures would otherwise agree, and the ratio below would divide by zero.
        ASSERT_GT(either, 0);
        // Shared area over combined area: 970 common pixels out of 1000 covered by either give
        // 0.97 and pass, which leaves room for differences along the edges.
        EXPECT_GE(double(both) / double(either), 0.95) << doc;
        EXPECT_EQ(colourOff, 0) << doc;
    }
}

// Thousands of strokes each as wide as the canvas: the pixel-test budget
// ends the drawing instead of painting on.
TEST(ZRasterizeSvg, ManyWideStrokesFailFast) {
    std::string doc = "<svg width='1024' height='1024'>";
    // A stroke 5000 wide covers all of the 1024 x 1024 canvas, so 20000 of them would need about
    // 21 billion pixel tests.
    for (int i = 0; i < 20000; i++)
        doc += "<line x1='0' y1='0' x2='1024' y2='1024' stroke='#000' stroke-width='5000'/>";
    doc += "</svg>";
    // Processor time of this thread, not clock time, so other load on the machine counts less.
    double start = ztest::ThreadCpuMs();
    // Running out of budget must come back as a failure, not as a half-painted picture.
    EXPECT_FALSE(Draw(doc).ok);
    // Unbounded, this would be 300 times the work of the budget.
    EXPECT_LT(ztest::ThreadCpuMs() - start, 30000.0);
    // The front end answers through the same rasteriser.
    int32_t w, h;
    ZBytes px;
    std::string small = SvgDoc("<rect width='9' height='9'/>");
    EXPECT_TRUE(ZDecodeImageRgba(reinterpret_cast<const uint8_t*>(small.data()),
                                 uint32_t(small.size()), ZString(), &w, &h, &px));
    EXPECT_EQ(w, 256);
}

} // namespace
