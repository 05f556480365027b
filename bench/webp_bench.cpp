// WebP decoding to RGBA, ours against libwebp (one thread, its SIMD): on
// 12-megapixel lossy and lossless pictures written by libwebp, and on two
// 4096x4096 wallpapers written by cwebp at its defaults, one opaque and one
// with an alpha mask. The lossy peer decodes without fancy upsampling:
// point-sampled chroma, as ours.
#include "ZBenchFile.h"
#include "ZBenchRatio.h"
#include "ZWebpFile.h"

#include <png.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// 12,000,000 pixels, or 48,000,000 bytes as RGBA. Peer sizes its output buffer from these
// constants, so they must describe the encoded picture.
constexpr int kWidth = 4000, kHeight = 3000;

// Smooth gradients with noise and some hard edges, like a photo with text.
std::vector<uint8_t> Picture() {
    std::vector<uint8_t> px(size_t(kWidth) * kHeight * 4);
    uint32_t seed = 777;
    size_t i = 0;
    for (int y = 0; y < kHeight; y++)
        for (int x = 0; x < kWidth; x++) {
            // A linear congruential step, wrapping at 32 bits. The fixed seed gives the same
            // picture on each run. The noise is taken from the top bits, as the low bits of such a
            // generator repeat after short periods: a shift by 29 leaves 0 to 7, by 30 leaves 0 to
            // 3.
            seed = seed * 1103515245 + 12345;
            // Cells of 64x48 pixels, with every fifth diagonal of cells marked: in the top row the
            // cells starting at x = 0, 320, 640 and so on.
            bool edge = (x / 64 + y / 48) % 5 == 0;
            // The mask wraps the gradient instead of clamping it: at the far corner 249 + 124 + 7
            // = 380 becomes 124, which adds further hard steps.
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
    // In libwebp 0 is the fastest effort and 4 the default.
    config.method = lossless ? 0 : 4;
    WebPPicture pic;
    WebPPictureInit(&pic);
    // Must be set before the import, which fills either the ARGB or the YUV planes according to
    // this flag.
    pic.use_argb = lossless;
    pic.width = kWidth;
    pic.height = kHeight;
    WebPPictureImportRGBA(&pic, px.data(), kWidth * 4);
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    pic.writer = WebPMemoryWrite;
    pic.custom_ptr = &writer;
    WebPEncode(&config, &pic);
    // Copied out here because the writer's memory is freed on the next line.
    std::string out(reinterpret_cast<const char*>(writer.mem), writer.size);
    WebPMemoryWriterClear(&writer);
    WebPPictureFree(&pic);
    return out;
}

// Encodes each kind once, at the first request. Google Benchmark may call a benchmark function
// several times while it looks for an iteration count, and the cache spares those calls the
// encoding.
const std::string& File(int lossless) {
    static std::string files[2];
    if (files[lossless].empty()) files[lossless] = Encode(lossless != 0);
    return files[lossless];
}

constexpr int kWallSide = 4096;

// Lattice noise in [0, 1): one hashed value per cell corner, smoothly
// interpolated.
float Corner(int32_t x, int32_t y, uint32_t seed) {
    // Unsigned arithmetic makes the overflow wrap in a defined way and also accepts negative cell
    // numbers.
    uint32_t h = uint32_t(x) * 0x8da6b343u ^ uint32_t(y) * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    // The largest value is 65535/65536, so 1 is never reached.
    return float(h & 0xffff) / 65536.0f;
}

float Noise(float x, float y, uint32_t seed) {
    // floor, not a plain cast: the ragged edge passes negative angles. For -0.5 it gives cell -1
    // and fraction 0.5, where truncation would give cell 0 and fraction -0.5.
    int32_t x0 = int32_t(std::floor(x)), y0 = int32_t(std::floor(y));
    float fx = x - float(x0), fy = y - float(y0);
    // Smoothstep: 0.25 becomes 0.15625 and 0.5 stays 0.5. The slope is zero at both ends, so cell
    // borders do not show as creases.
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    float top = Corner(x0, y0, seed) + fx * (Corner(x0 + 1, y0, seed) - Corner(x0, y0, seed));
    float bottom =
        Corner(x0, y0 + 1, seed) + fx * (Corner(x0 + 1, y0 + 1, seed) - Corner(x0, y0 + 1, seed));
    return top + fy * (bottom - top);
}

// Large soft shapes down to fine texture, octave by octave.
float Fractal(int32_t x, int32_t y, uint32_t seed) {
    float sum = 0, amplitude = 1, cell = 700;
    // The cells shrink from 700 to about 2.9 pixels. Each octave has its own seed, so the layers
    // do not repeat one another's corners.
    for (int32_t octave = 0; octave < 6; octave++, amplitude *= 0.5f, cell /= 3)
        sum += amplitude * Noise(float(x) / cell, float(y) / cell, seed + uint32_t(octave));
    // The six amplitudes add up to 1.96875, so the result stays below 1.
    return sum / 1.97f;
}

// A photo-like wallpaper: a light gradient, shaded shapes, regions of fine
// texture (foliage, fabric) beside smooth ones (sky), hard-edged objects
// and sensor grain; with alpha, a cut-out with a feathered, ragged edge and
// a soft half-transparent shadow.
std::vector<uint8_t> Wallpaper(bool alpha) {
    const int32_t n = kWallSide, channels = alpha ? 4 : 3;
    std::vector<uint8_t> px(size_t(n) * n * size_t(channels));
    uint32_t grain = 4242;
    for (int32_t y = 0; y < n; y++) {
        uint8_t* out = px.data() + size_t(y) * n * size_t(channels);
        for (int32_t x = 0; x < n; x++, out += channels) {
            float light = 0.6f + 0.4f * float(x + y) / float(2 * n);
            float shade = Fractal(x, y, 1), tint = Fractal(x, y, 9);
            // Zero where the noise is under 0.35 and full from about 0.68, which leaves whole
            // regions without texture.
            float busy = std::clamp(3 * (Noise(x / 900.0f, y / 900.0f, 3) - 0.35f), 0.0f, 1.0f);
            float texture = busy * (70 * (Noise(x / 2.5f, y / 3.5f, 11) - 0.5f) +
                                    50 * (Noise(x / 7.0f, y / 5.0f, 12) - 0.5f));
            bool object = ((x / 300 + y / 260) % 7 == 0) && Noise(x / 300.0f, y / 260.0f, 5) > 0.5f;
            float rgb[3] = {light * (70 + 170 * shade) + 40 * (tint - 0.5f),
                            light * (60 + 160 * shade),
                            light * (90 + 120 * shade) - 50 * (tint - 0.5f)};
            for (int32_t c = 0; c < 3; c++) {
                // Advanced once per colour sample and not by the alpha code, so both wallpapers
                // get the same colours.
                grain = grain * 1103515245u + 12345u;
                // The grain adds between -8 and 7.5.
                float v = (object ? 235 - 40 * c * shade : rgb[c] + texture * (1 - 0.2f * c)) +
                          float(grain >> 27) / 2 - 8;
                out[c] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : std::lround(v));
            }
            // With three channels out[3] would belong to the next pixel, or lie past the buffer at
            // the last one.
            if (!alpha) continue;
            float dx = float(x - n / 2), dy = float(y - n / 2);
            float angle = std::atan2(dy, dx), radius = std::sqrt(dx * dx + dy * dy);
            // Five lobes around a radius of about 1352 pixels, swinging by some 164, with up to 30
            // more of raggedness.
            float edge = n * (0.33f + 0.04f * std::sin(5 * angle)) +
                         60 * (Noise(angle * 40, 0.5f, 7) - 0.5f);
            // A ramp three pixels wide: 0.5 on the outline, 1 from 1.5 pixels inside, 0 from 1.5
            // pixels outside.
            float inside = std::clamp((edge - radius) / 3 + 0.5f, 0.0f, 1.0f);
            float sx = dx - 90, sy = dy - 120; // the shadow, offset and blurred
            float shadow =
                0.45f * std::clamp((edge - std::sqrt(sx * sx + sy * sy)) / 150 + 0.5f, 0.0f, 1.0f);
            // The larger value wins, so the shadow, at most 115 of 255, shows only outside the
            // cut-out.
            out[3] = uint8_t(std::lround(255 * std::max(inside, shadow)));
        }
    }
    return px;
}

// cwebp's file of the wallpaper at its default settings, made once and kept
// in the working folder.
const std::string& Wall(int alpha) {
    static std::string files[2];
    std::string& file = files[alpha];
    if (!file.empty()) return file;
    std::string stem = std::string("webp_bench_4096_") + (alpha ? "alpha" : "opaque");
    // A file from an earlier run is used as it is. After a change to Wallpaper, delete the .webp
    // files or the old pictures are measured.
    file = ZBenchReadFile((stem + ".webp").c_str());
    if (!file.empty()) return file;
    png_image image;
    memset(&image, 0, sizeof image);
    // libpng's simplified API needs the struct zeroed and the version set before use.
    image.version = PNG_IMAGE_VERSION;
    image.width = kWallSide;
    image.height = kWallSide;
    image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    std::vector<uint8_t> px = Wallpaper(alpha != 0);
    // A row stride of 0 means tightly packed rows, as Wallpaper lays them out.
    png_image_write_to_file(&image, (stem + ".png").c_str(), 0, px.data(), 0, nullptr);
    std::string command = "cwebp -quiet " + stem + ".png -o " + stem + ".webp";
    if (system(command.c_str()) == 0) file = ZBenchReadFile((stem + ".webp").c_str());
    return file;
}

// Parsing and a fresh output buffer are inside the timed loop, as the peer also allocates its
// buffer in each iteration.
void Decode(benchmark::State& state, const std::string& f) {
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

void DecodePeer(benchmark::State& state, const std::string& f, int width, int height) {
    for (auto _ : state) {
        // Plain new[] leaves the bytes uninitialised. make_unique would clear them first and add
        // that pass to the peer's time.
        std::unique_ptr<uint8_t[]> px(new uint8_t[size_t(width) * height * 4]);
        WebPDecoderConfig config;
        WebPInitDecoderConfig(&config);
        config.options.no_fancy_upsampling = 1;
        config.output.colorspace = MODE_RGBA;
        // libwebp writes straight into px, which keeps ownership, so there is no decoder buffer to
        // free.
        config.output.is_external_memory = 1;
        config.output.u.RGBA.rgba = px.get();
        config.output.u.RGBA.stride = width * 4;
        config.output.u.RGBA.size = size_t(width) * height * 4;
        if (WebPDecode(reinterpret_cast<const uint8_t*>(f.data()), f.size(), &config) !=
            VP8_STATUS_OK)
            state.SkipWithError("libwebp failed");
        benchmark::DoNotOptimize(px.get());
    }
}

void Ours(benchmark::State& state) {
    Decode(state, File(int(state.range(0))));
}

void Peer(benchmark::State& state) {
    DecodePeer(state, File(int(state.range(0))), kWidth, kHeight);
}

// The file is made or loaded while the argument is evaluated, before the timed loop in Decode
// begins.
void WallOurs(benchmark::State& state) {
    Decode(state, Wall(int(state.range(0))));
}

void WallPeer(benchmark::State& state) {
    DecodePeer(state, Wall(int(state.range(0))), kWallSide, kWallSide);
}

// 0 lossy, 1 lossless.
BENCHMARK(Ours)->Name("webp_decode/ours")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Peer)->Name("webp_decode/peer")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
// 0 opaque, 1 with alpha.
BENCHMARK(WallOurs)->Name("webp_wall4096/ours")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(WallPeer)->Name("webp_wall4096/peer")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

ZBENCH_RATIO_MAIN()
