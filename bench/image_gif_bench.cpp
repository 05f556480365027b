// GIF decoding, ours against giflib: the frame's colour indices, and the
// frame as RGBA (giflib's indices through its colour map).
#include "ZBenchRatio.h"
#include "ZGifFile.h"

#include <gif_lib.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Encodes one 4000 x 3000 picture in memory with giflib, then times two decoders on the same
// bytes. Write and Read are the callbacks that let giflib work on a string instead of a disk file,
// and Slurp runs a complete giflib decode through Read. The benchmarks call File before their
// timed loops, so encoding is never measured. On the giflib side the caller closes the handle that
// Slurp returns, inside the timed loop.
constexpr int kWidth = 4000, kHeight = 3000;

// UserData is the string given to EGifOpen. Returning the full length reports success; giflib
// takes a different count as a write error.
int Write(GifFileType* gif, const GifByteType* data, int length) {
    static_cast<std::string*>(gif->UserData)
        ->append(reinterpret_cast<const char*>(data), size_t(length));
    return length;
}

// A 256-colour picture with smooth areas and noise, written by giflib.
const std::string& File() {
    static std::string file;
    if (!file.empty()) return file;
    int error = 0;
    GifFileType* gif = EGifOpen(&file, Write, &error);
    ColorMapObject* map = GifMakeMapObject(256, nullptr);
    // The blue value wraps at 256: entry 100 becomes (100, 155, 44), since 300 - 256 = 44.
    for (int i = 0; i < 256; i++)
        map->Colors[i] = GifColorType{GifByteType(i), GifByteType(255 - i), GifByteType(i * 3)};
    EGifSetGifVersion(gif, true);
    // giflib keeps its own copy of the map, so the one made here is still ours to free after the
    // close.
    EGifPutScreenDesc(gif, kWidth, kHeight, 8, 0, map);
    EGifPutImageDesc(gif, 0, 0, kWidth, kHeight, false, nullptr);
    std::vector<GifPixelType> row(kWidth);
    uint32_t seed = 7;
    for (int y = 0; y < kHeight; y++) {
        for (int x = 0; x < kWidth; x++) {
            seed = seed * 1103515245 + 12345;
            // The band gives a multiple of 4 up to 252 and the top two seed bits add 0 to 3, so
            // the index stays within 255. At x = 90, y = 70 the band is 10 + 10 = 20 and the index
            // 80 to 83.
            row[size_t(x)] = GifPixelType(((x / 9 + y / 7) & 63) * 4 + (seed >> 30));
        }
        EGifPutLine(gif, row.data(), kWidth);
    }
    // Closing writes the GIF trailer, so the string is complete only after this call.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return file;
}

struct Reader {
    const std::string* file;
    size_t at;
};

int Read(GifFileType* gif, GifByteType* out, int length) {
    Reader* r = static_cast<Reader*>(gif->UserData);
    // At the end of the data this gives 0. Because the count is clamped, the position never passes
    // the size and the subtraction cannot wrap.
    size_t n = std::min(size_t(length), r->file->size() - r->at);
    memcpy(out, r->file->data() + r->at, n);
    r->at += n;
    return int(n);
}

GifFileType* Slurp(const std::string& f) {
    // The reader lives on this stack frame, so the returned handle must not be read from again;
    // callers only use the decoded images and close it.
    Reader r{&f, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&r, Read, &error);
    if (gif && DGifSlurp(gif) != GIF_OK) {
        DGifCloseFile(gif, &error);
        return nullptr;
    }
    return gif;
}

void IndicesOurs(benchmark::State& state) {
    const std::string& f = File();
    for (auto _ : state) {
        ZGifFile gif;
        gif.Parse(reinterpret_cast<const uint8_t*>(f.data()), int32_t(f.size()));
        ZBytes idx = gif.DecodeFrameIndices(0);
        if (idx.Size() != kWidth * kHeight) state.SkipWithError("decode failed");
    }
}

void IndicesPeer(benchmark::State& state) {
    const std::string& f = File();
    for (auto _ : state) {
        GifFileType* gif = Slurp(f);
        if (!gif) state.SkipWithError("giflib failed");
        int error = 0;
        DGifCloseFile(gif, &error);
    }
}

void RgbaOurs(benchmark::State& state) {
    const std::string& f = File();
    for (auto _ : state) {
        ZGifFile gif;
        gif.Parse(reinterpret_cast<const uint8_t*>(f.data()), int32_t(f.size()));
        ZBytes px = gif.DecodeFrameRgba(0);
        if (px.Size() != kWidth * kHeight * 4) state.SkipWithError("decode failed");
    }
}

void RgbaPeer(benchmark::State& state) {
    const std::string& f = File();
    for (auto _ : state) {
        // A fresh output buffer per picture, as ours makes.
        std::unique_ptr<uint8_t[]> px(new uint8_t[size_t(kWidth) * kHeight * 4]);
        GifFileType* gif = Slurp(f);
        if (!gif) {
            state.SkipWithError("giflib failed");
            break;
        }
        const SavedImage& image = gif->SavedImages[0];
        // An image's own colour map takes precedence over the global one. File writes just a
        // global map.
        const ColorMapObject* map =
            image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
        for (size_t i = 0; i < size_t(kWidth) * kHeight; i++) {
            const GifColorType& c = map->Colors[image.RasterBits[i]];
            px[4 * i] = c.Red;
            px[4 * i + 1] = c.Green;
            px[4 * i + 2] = c.Blue;
            px[4 * i + 3] = 255;
        }
        benchmark::DoNotOptimize(px.get());
        int error = 0;
        DGifCloseFile(gif, &error);
    }
}

BENCHMARK(IndicesOurs)->Name("gif_indices/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(IndicesPeer)->Name("gif_indices/peer")->Unit(benchmark::kMillisecond);
BENCHMARK(RgbaOurs)->Name("gif_rgba/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(RgbaPeer)->Name("gif_rgba/peer")->Unit(benchmark::kMillisecond);

} // namespace

ZBENCH_RATIO_MAIN()
