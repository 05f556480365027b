// AVIF decoding of a 12-megapixel avifenc still (default settings), single
// thread: the AV1 planes, ours against libdav1d; and the whole file to
// 8-bit RGBA, ours against libavif (libdav1d plus its YUV conversion).
#include "ZAlloc.h"
#include "ZAv1Decode.h"
#include "ZAvifBoxTree.h"
#include "ZAvifFile.h"
#include "ZBenchFile.h"
#include "ZBenchRatio.h"

#include <avif/avif.h>
#include <dav1d/dav1d.h>
#include <png.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// 4000 x 3000 = 12,000,000 pixels, or 36,000,000 bytes as RGB.
constexpr int kWidth = 4000, kHeight = 3000;
// File() repeats this name in its avifenc command, so the two must change together.
const char* kCache = "image_avif_bench_12mp.avif";

// Smooth shapes with texture and a little noise, like a photograph.
std::vector<uint8_t> Picture() {
    std::vector<uint8_t> px(size_t(kWidth) * kHeight * 3);
    // A fixed seed gives the same picture on every run. It advances once per sample, so the loop
    // order is part of the result.
    uint32_t seed = 12345;
    size_t i = 0;
    for (int y = 0; y < kHeight; y++)
        for (int x = 0; x < kWidth; x++)
            for (int c = 0; c < 3; c++) {
                seed = seed * 1103515245 + 12345;
                // The wave along x has a different length per channel (divisors 90, 110, 130). The
                // last factor switches the fine texture on in alternate 500 x 400 tiles: off at
                // (0, 0), on at (500, 0), off again at (500, 400).
                double v = 128 + 60 * sin(x / (90.0 + 20 * c)) * cos(y / 70.0) +
                           30 * sin((x + y) / 13.0) * ((x / 500 + y / 400) & 1);
                // The top three bits add noise of 0 to 7. v stays within 128 - 90 = 38 and 128 +
                // 90 = 218, so the sum is at most 225 and never wraps in a byte.
                px[i++] = uint8_t(std::lround(v) + (seed >> 29));
            }
    return px;
}

// The avifenc file, made once (encoding takes a while) and kept in the
// working folder.
const std::string& File() {
    static std::string file;
    if (!file.empty()) return file;
    file = ZBenchReadFile(kCache);
    if (!file.empty()) return file;
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = kWidth;
    image.height = kHeight;
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> px = Picture();
    // A row stride of 0 tells libpng that the rows are tightly packed, as Picture() lays them out.
    png_image_write_to_file(&image, "image_avif_bench_12mp.png", 0, px.data(), 0, nullptr);
    if (system("avifenc image_avif_bench_12mp.png image_avif_bench_12mp.avif >/dev/null") == 0)
        file = ZBenchReadFile(kCache);
    return file;
}

// The primary item's AV1 payload and its configuration OBUs.
struct Av1Item {
    // Own copies, so they stay valid after Item() has freed the box tree and the item's buffer.
    std::string payload, config;
};

const Av1Item& Item() {
    static Av1Item item;
    if (!item.payload.empty()) return item;
    const std::string& f = File();
    const uint8_t* data = reinterpret_cast<const uint8_t*>(f.data());
    ZAvifBoxTree* tree = static_cast<ZAvifBoxTree*>(ZMalloc(sizeof(ZAvifBoxTree)));
    if (ZAvifParseBoxes(data, int64_t(f.size()), tree, false) && tree->hasPrimary) {
        const ZAvifItem* primary = ZAvifFindItem(tree, tree->primaryItemId);
        // Left unset here and read only once ZAvifItemData has returned true.
        const uint8_t* bytes;
        int64_t size;
        uint8_t* owned;
        if (primary &&
            ZAvifItemData(tree, data, int64_t(f.size()), primary, &bytes, &size, &owned)) {
            item.payload.assign(reinterpret_cast<const char*>(bytes), size_t(size));
            // Freed after the copy, since bytes may point into this buffer.
            ZFree(owned);
        }
        if (const ZAvifProperty* av1C = ZAvifItemProperty(tree, primary, kZAvifPropAv1C))
            item.config.assign(reinterpret_cast<const char*>(av1C->payload), av1C->payloadLength);
    }
    ZFree(tree);
    return item;
}

void PlanesOurs(benchmark::State& state) {
    // Fetched before the loop, so encoding, file reading and box parsing stay out of the timing.
    const Av1Item& item = Item();
    for (auto _ : state) {
        ZAv1Image image;
        if (!ZAv1Decode(reinterpret_cast<const uint8_t*>(item.payload.data()),
                        int64_t(item.payload.size()), &image,
                        reinterpret_cast<const uint8_t*>(item.config.data()),
                        int64_t(item.config.size())))
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(image.planes[0].Data());
    }
}

void PlanesPeer(benchmark::State& state) {
    const Av1Item& item = Item();
    for (auto _ : state) {
        Dav1dSettings settings;
        dav1d_default_settings(&settings);
        settings.n_threads = 1;
        // With a frame delay of 1 the decoder doesn't queue frames, so one send followed by one
        // get yields the still.
        settings.max_frame_delay = 1;
        Dav1dContext* ctx = nullptr;
        dav1d_open(&ctx, &settings);
        Dav1dData data;
        // dav1d_data_create allocates the buffer and returns where to write, so copying the
        // payload is part of the measured time.
        memcpy(dav1d_data_create(&data, item.payload.size()), item.payload.data(),
               item.payload.size());
        Dav1dPicture picture;
        // Zeroed so that the unref below has nothing to release if no picture came back.
        memset(&picture, 0, sizeof picture);
        dav1d_send_data(ctx, &data);
        if (dav1d_get_picture(ctx, &picture) < 0) state.SkipWithError("dav1d failed");
        benchmark::DoNotOptimize(picture.data[0]);
        dav1d_picture_unref(&picture);
        // A successful send takes over the data and clears this struct; the unref matters only for
        // data that wasn't consumed.
        dav1d_data_unref(&data);
        dav1d_close(&ctx);
    }
}

void RgbaOurs(benchmark::State& state) {
    const std::string& f = File();
    for (auto _ : state) {
        ZBytes px;
        int32_t w = 0, h = 0;
        if (!ZAvifDecode(reinterpret_cast<const uint8_t*>(f.data()), int64_t(f.size()), &px, &w,
                         &h))
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(px.Data());
    }
}

void RgbaPeer(benchmark::State& state) {
    const std::string& f = File();
    for (auto _ : state) {
        avifDecoder* decoder = avifDecoderCreate();
        decoder->codecChoice = AVIF_CODEC_CHOICE_DAV1D;
        decoder->maxThreads = 1;
        // libavif reads from this memory without copying it, so it must outlive the decoder;
        // File() returns a static string.
        avifDecoderSetIOMemory(decoder, reinterpret_cast<const uint8_t*>(f.data()), f.size());
        // Parsing reads the container and avifDecoderNextImage decodes the frame. The image used
        // below belongs to the decoder, which is therefore destroyed last.
        if (avifDecoderParse(decoder) != AVIF_RESULT_OK ||
            avifDecoderNextImage(decoder) != AVIF_RESULT_OK)
            state.SkipWithError("libavif failed");
        avifRGBImage rgb;
        // Takes size and depth from the decoded image, so it must come after decoding and before
        // the two overrides, which ask for 8-bit RGBA as ours delivers.
        avifRGBImageSetDefaults(&rgb, decoder->image);
        rgb.format = AVIF_RGB_FORMAT_RGBA;
        rgb.depth = 8;
        avifRGBImageAllocatePixels(&rgb);
        avifImageYUVToRGB(decoder->image, &rgb);
        benchmark::DoNotOptimize(rgb.pixels);
        avifRGBImageFreePixels(&rgb);
        avifDecoderDestroy(decoder);
    }
}

BENCHMARK(PlanesOurs)->Name("avif_planes/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(PlanesPeer)->Name("avif_planes/peer")->Unit(benchmark::kMillisecond);
BENCHMARK(RgbaOurs)->Name("avif_rgba/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(RgbaPeer)->Name("avif_rgba/peer")->Unit(benchmark::kMillisecond);

} // namespace

ZBENCH_RATIO_MAIN()
