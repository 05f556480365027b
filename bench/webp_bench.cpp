// WebP decoding to RGBA, ours against libwebp, on 12-megapixel lossy and
// lossless pictures written by libwebp. The lossy peer decodes without
// fancy upsampling: point-sampled chroma, as ours.
#include "ZBenchRatio.h"
#include "ZWebpFile.h"

#include <webp/decode.h>
#include <webp/encode.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 4000, kHeight = 3000;

// Smooth gradients with noise and some hard edges, like a photo with text.
std::vector<uint8_t> Picture() {
    std::vector<uint8_t> px(size_t(kWidth) * kHeight * 4);
    uint32_t seed = 777;
    size_t i = 0;
    for (int y = 0; y < kHeight; y++)
        for (int x = 0; x < kWidth; x++) {
            seed = seed * 1103515245 + 12345;
            bool edge = (x / 64 + y / 48) % 5 == 0;
            px[i++] = uint8_t(edge ? 20 : (x / 16 + y / 24 + (seed >> 29)) & 255);
            px[i++] = uint8_t((x / 12 + (seed >> 30)) & 255);
            px[i++] = uint8_t(edge ? 230 : (y / 12) & 255);
            px[i++] = 255;
        }
    return px;
}

std::string Encode(bool lossless) {
    std::vector<uint8_t> px = Picture();
    WebPConfig config;
    WebPConfigInit(&config);
    config.lossless = lossless;
    config.quality = 75;
    config.method = lossless ? 0 : 4;
    WebPPicture pic;
    WebPPictureInit(&pic);
    pic.use_argb = lossless;
    pic.width = kWidth;
    pic.height = kHeight;
    WebPPictureImportRGBA(&pic, px.data(), kWidth * 4);
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    pic.writer = WebPMemoryWrite;
    pic.custom_ptr = &writer;
    WebPEncode(&config, &pic);
    std::string out(reinterpret_cast<const char*>(writer.mem), writer.size);
    WebPMemoryWriterClear(&writer);
    WebPPictureFree(&pic);
    return out;
}

const std::string& File(int lossless) {
    static std::string files[2];
    if (files[lossless].empty()) files[lossless] = Encode(lossless != 0);
    return files[lossless];
}

void Ours(benchmark::State& state) {
    const std::string& f = File(int(state.range(0)));
    for (auto _ : state) {
        ZWebpFile webp;
        ZBytes px;
        int32_t w = 0, h = 0;
        if (!webp.Parse(reinterpret_cast<const uint8_t*>(f.data()), int32_t(f.size())) ||
            !webp.DecodeRgba(&px, &w, &h))
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(px.Data());
    }
}

void Peer(benchmark::State& state) {
    const std::string& f = File(int(state.range(0)));
    for (auto _ : state) {
        std::unique_ptr<uint8_t[]> px(new uint8_t[size_t(kWidth) * kHeight * 4]);
        WebPDecoderConfig config;
        WebPInitDecoderConfig(&config);
        config.options.no_fancy_upsampling = 1;
        config.output.colorspace = MODE_RGBA;
        config.output.is_external_memory = 1;
        config.output.u.RGBA.rgba = px.get();
        config.output.u.RGBA.stride = kWidth * 4;
        config.output.u.RGBA.size = size_t(kWidth) * kHeight * 4;
        if (WebPDecode(reinterpret_cast<const uint8_t*>(f.data()), f.size(), &config) !=
            VP8_STATUS_OK)
            state.SkipWithError("libwebp failed");
        benchmark::DoNotOptimize(px.get());
    }
}

// 0 lossy, 1 lossless.
BENCHMARK(Ours)->Name("webp_decode/ours")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Peer)->Name("webp_decode/peer")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

ZBENCH_RATIO_MAIN()
