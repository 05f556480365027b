// Outline rasterising of DejaVu Sans's glyphs at 16 and 64 pixels per em,
// ours (4 x 4 samples) against FreeType (exact area, unhinted); and glyph
// cache lookups per second.
#include "ZBenchRatio.h"
#include "ZFontRaster.h"
#include "ZGlyphEngine.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <fstream>
#include <iterator>
#include <string>

namespace {

const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// Counts glyph indices from 0, not characters; both sides go through the same range.
constexpr int32_t kGlyphs = 2000; // the Latin, Greek and Cyrillic part and more

// Read once and kept for the whole run. FreeType's memory face does not copy the data, so the
// bytes have to outlive it. A missing file leaves the string empty, and the benchmarks then skip
// when opening the font fails.
const std::string& FontBytes() {
    static std::string bytes = [] {
        std::ifstream in(kFont, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    return bytes;
}

void Ours(benchmark::State& state) {
    const std::string& bytes = FontBytes();
    ZFontInfo font;
    if (!ZFontOpen(&font, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) {
        state.SkipWithError("no DejaVu Sans");
        return;
    }
    // Pixels per font unit: at 16 pixels and 2048 units per em this is 0.0078125.
    float scale = float(state.range(0)) / float(ZFontUnitsPerEm(&font));
    int64_t pixels = 0;
    for (auto _ : state)
        for (int32_t g = 0; g < kGlyphs; g++) {
            int32_t w, h, left, top;
            uint8_t* b = ZFontRasterizeGlyph(&font, scale, scale, g, &w, &h, &left, &top);
            // Both sizes are read for blank glyphs too, so the rasteriser has to set them on every
            // call.
            pixels += int64_t(w) * h;
            ZFontFreeBitmap(b);
        }
    state.SetItemsProcessed(state.iterations() * kGlyphs);
    benchmark::DoNotOptimize(pixels);
}

void Peer(benchmark::State& state) {
    FT_Library lib;
    FT_Face face;
    const std::string& bytes = FontBytes();
    // Both calls return nonzero on failure, and the order matters because the face needs the
    // library.
    if (FT_Init_FreeType(&lib) ||
        FT_New_Memory_Face(lib, reinterpret_cast<const FT_Byte*>(bytes.data()),
                           FT_Long(bytes.size()), 0, &face)) {
        state.SkipWithError("FreeType cannot open DejaVu Sans");
        return;
    }
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(state.range(0)));
    int64_t pixels = 0;
    for (auto _ : state)
        for (int32_t g = 0; g < kGlyphs; g++) {
            // Renders straight from the outline into the face's glyph slot. The next load reuses
            // that slot, so the size is read first and there is nothing to free per glyph.
            FT_Load_Glyph(face, FT_UInt(g),
                          FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_RENDER);
            pixels += int64_t(face->glyph->bitmap.width) * face->glyph->bitmap.rows;
        }
    state.SetItemsProcessed(state.iterations() * kGlyphs);
    benchmark::DoNotOptimize(pixels);
    // The face goes first, because closing the library also destroys the faces it still holds.
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
}

// Hits of the glyph cache: the lookups a text layout makes per character.
void CacheLookups(benchmark::State& state) {
    const std::string& bytes = FontBytes();
    ZGlyphEngine engine;
    if (!ZGlyphEngineInit(&engine, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 16,
                          1, 512)) {
        state.SkipWithError("no DejaVu Sans");
        return;
    }
    ZGlyphEngine* handle = &engine;
    ZGlyphInfo g;
    // An untimed pass over the 992 code points, so the timed loop asks for glyphs that were
    // already requested once.
    for (uint32_t cp = 32; cp < 1024; cp++)
        ZGlyphEngine::GetGlyph(&handle, cp, &g);
    float sum = 0;
    for (auto _ : state)
        for (uint32_t cp = 32; cp < 1024; cp++) {
            ZGlyphEngine::GetGlyph(&handle, cp, &g);
            // Adding up the advances uses each result, so the lookups cannot be dropped as dead
            // code.
            sum += g.advance;
        }
    state.SetItemsProcessed(state.iterations() * (1024 - 32));
    benchmark::DoNotOptimize(sum);
    ZGlyphEngineDestroy(&engine);
}

} // namespace

BENCHMARK(Ours)->Name("Rasterise/ours")->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(Peer)->Name("Rasterise/peer")->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(CacheLookups)->Name("GlyphCache/lookups");

ZBENCH_RATIO_MAIN()
