// JPEG decoding to RGBA, ours against libjpeg-turbo, one thread. Shapes:
//   0  12 MP 4:2:0 baseline, quality 85, smooth synthetic picture;
//   1  the same, progressive;
//   2  13 MP (4416 x 2944) 4:2:0 baseline, quality 90, a restart marker
//      after every MCU row, from a photo-like picture (fractal texture,
//      smooth and busy regions, hard edges, sensor grain), about 2.5 bits a pixel;
//   3  the same picture, progressive (libjpeg-turbo's standard script).
// Files are written by libjpeg-turbo's encoder at start-up. The peer decodes
// with its SIMD and the settings our output matches (integer DCT, no fancy
// upsampling, which takes its merged upsampling and colour conversion) into
// RGBA. Also: inverse DCT blocks per second, and the peak memory of our
// decode (counted by an allocator in slot 1).
#include "ZBenchRatio.h"
#include "ZJpegFile.h"
#include "ZJpegIdct.h"
#include "ZPeakAllocator.h"
#include "ZSlotOverride.h"

#include <jpeglib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Shape {
    int width, height, quality;
    bool progressive, photo;
    int restartRows; // 0: no restart markers
};

const Shape kShapes[] = {
    {4000, 3000, 85, false, false, 0},
    {4000, 3000, 85, true, false, 0},
    {4416, 2944, 90, false, true, 1},
    {4416, 2944, 90, true, true, 0},
};

struct Lcg {
    uint32_t seed;
    uint32_t Next() {
        seed = seed * 1103515245 + 12345;
        return seed >> 8;
    }
};

// Smooth shapes, edges and a little noise.
std::vector<uint8_t> Smooth(int width, int height) {
    std::vector<uint8_t> px(size_t(width) * height * 3);
    uint32_t seed = 2024;
    size_t i = 0;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            seed = seed * 1103515245 + 12345;
            int noise = int(seed >> 28);
            int band = ((x / 97) ^ (y / 61)) & 1 ? 40 : 0;
            px[i++] = uint8_t((x / 16 + band + noise) & 255);
            px[i++] = uint8_t((y / 12 + (x * y) / 40000 + noise) & 255);
            px[i++] = uint8_t((200 - x / 25 + y / 30 + band) & 255);
        }
    return px;
}

// Value noise: random lattice values (-512..511) every 2^shift pixels,
// bilinearly interpolated.
class Octave {
public:
    Octave(int width, int height, int shift, Lcg& rng)
        : m_shift(shift), m_cols((width >> shift) + 2),
          m_lattice(size_t(m_cols) * ((height >> shift) + 2)) {
        for (int16_t& v : m_lattice)
            v = int16_t(int(rng.Next() & 1023) - 512);
    }
    // sum[x] += weight x the value at (x, y), for the whole row.
    void AddRow(int y, float weight, int width, float* sum) const {
        int cell = 1 << m_shift, fy = y & (cell - 1);
        const int16_t* top = &m_lattice[size_t(y >> m_shift) * m_cols];
        const int16_t* bottom = top + m_cols;
        float scale = weight / float(cell * cell);
        for (int x = 0; x < width; x++) {
            int cx = x >> m_shift, fx = x & (cell - 1);
            int t = top[cx] * (cell - fx) + top[cx + 1] * fx;
            int b = bottom[cx] * (cell - fx) + bottom[cx + 1] * fx;
            sum[x] += float(t * (cell - fy) + b * fy) * scale;
        }
    }

private:
    int m_shift, m_cols;
    std::vector<int16_t> m_lattice;
};

// Fractal texture with equal amplitude per octave (as in natural scenes),
// fine detail strong in some regions and absent in others, hard-edged
// darker shapes, slowly varying colour, and sensor grain.
std::vector<uint8_t> Photo(int width, int height) {
    Lcg rng{2024};
    std::vector<Octave> coarse, fine, edge, cb, cr;
    for (int s = 9; s >= 6; s--)
        coarse.emplace_back(width, height, s, rng);
    for (int s = 5; s >= 1; s--)
        fine.emplace_back(width, height, s, rng);
    for (int s = 9; s >= 5; s--)
        edge.emplace_back(width, height, s, rng);
    for (int s = 10; s >= 6; s--) {
        cb.emplace_back(width, height, s, rng);
        cr.emplace_back(width, height, s, rng);
    }
    auto rows = [width](const std::vector<Octave>& octaves, int y, float first, float fall,
                        std::vector<float>& sum) {
        std::fill(sum.begin(), sum.end(), 0.0f);
        float w = first;
        for (const Octave& o : octaves) {
            o.AddRow(y, w, width, sum.data());
            w *= fall;
        }
    };
    std::vector<float> c(width), f(width), e(width), u(width), v(width);
    std::vector<uint8_t> px(size_t(width) * height * 3);
    uint8_t* out = px.data();
    for (int y = 0; y < height; y++) {
        rows(coarse, y, 27.0f / 512, 1.0f, c);
        rows(fine, y, 32.0f / 512, 1.0f, f);
        rows(edge, y, 1.0f / 512, 0.5f, e);
        rows(cb, y, 1.0f / 512, 0.5f, u);
        rows(cr, y, 1.0f / 512, 0.5f, v);
        for (int x = 0; x < width; x++, out += 3) {
            float detail = std::max(0.0f, 1.0f + 2 * e[x]);
            float base = 120 + c[x] + detail * f[x] + (e[x] > 0 ? 35 : -35);
            int g4 = int(rng.Next() & 255) + int(rng.Next() & 255) + int(rng.Next() & 255) +
                     int(rng.Next() & 255) - 510;
            float grain = float(g4) * (3.0f / 147);
            float rgb[3] = {base + 50 * v[x] + grain, base - 15 * u[x] - 20 * v[x] + grain,
                            base + 50 * u[x] + grain};
            for (int k = 0; k < 3; k++)
                out[k] = uint8_t(std::min(255.0f, std::max(0.0f, rgb[k])) + 0.5f);
        }
    }
    return px;
}

std::string Encode(const Shape& shape) {
    std::vector<uint8_t> px =
        shape.photo ? Photo(shape.width, shape.height) : Smooth(shape.width, shape.height);
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = JDIMENSION(shape.width);
    c.image_height = JDIMENSION(shape.height);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, shape.quality, TRUE);
    c.restart_in_rows = shape.restartRows;
    if (shape.progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = px.data() + size_t(c.next_scanline) * shape.width * 3;
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::string file(reinterpret_cast<char*>(out), size);
    free(out);
    return file;
}

constexpr int kShapeCount = int(sizeof kShapes / sizeof kShapes[0]);

const std::string& File(int shape) {
    static std::string files[kShapeCount];
    if (files[shape].empty()) files[shape] = Encode(kShapes[shape]);
    return files[shape];
}

void Ours(benchmark::State& state) {
    const std::string& f = File(int(state.range(0)));
    for (auto _ : state) {
        ZJpegFile jpeg;
        ZBytes px;
        jpeg.Parse(reinterpret_cast<const uint8_t*>(f.data()), int32_t(f.size()));
        if (!jpeg.DecodeRgba(&px)) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(px.Data());
    }
}

void Peer(benchmark::State& state) {
    const std::string& f = File(int(state.range(0)));
    for (auto _ : state) {
        // A fresh output buffer per picture, as ours makes.
        const Shape& shape = kShapes[state.range(0)];
        std::unique_ptr<uint8_t[]> px(new uint8_t[size_t(shape.width) * shape.height * 4]);
        jpeg_decompress_struct d;
        jpeg_error_mgr err;
        d.err = jpeg_std_error(&err);
        jpeg_create_decompress(&d);
        jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(f.data()), f.size());
        jpeg_read_header(&d, TRUE);
        d.out_color_space = JCS_EXT_RGBA;
        d.dct_method = JDCT_ISLOW;
        d.do_fancy_upsampling = FALSE;
        jpeg_start_decompress(&d);
        while (d.output_scanline < d.output_height) {
            JSAMPROW row = px.get() + size_t(d.output_scanline) * shape.width * 4;
            jpeg_read_scanlines(&d, &row, 1);
        }
        jpeg_finish_decompress(&d);
        jpeg_destroy_decompress(&d);
        benchmark::DoNotOptimize(px.get());
    }
}

void Idct(benchmark::State& state) {
    std::vector<int16_t> blocks(64 * 1024);
    uint32_t seed = 1;
    for (size_t i = 0; i < blocks.size(); i++) {
        seed = seed * 1103515245 + 12345;
        int k = int(i % 64), range = k == 0 ? 1024 : 256 >> (k / 16);
        blocks[i] = int16_t(int(seed >> 16) % (2 * range + 1) - range);
    }
    std::vector<uint8_t> plane(64 * 1024);
    for (auto _ : state) {
        for (size_t b = 0; b < 1024; b++)
            ZJpegIdct8x8ToBytes(&blocks[b * 64], &plane[b * 64], 8);
        benchmark::DoNotOptimize(plane.data());
    }
    state.SetItemsProcessed(state.iterations() * 1024);
}

void PeakMemory(benchmark::State& state) {
    const std::string& f = File(int(state.range(0)));
    ZPeakAllocator counter;
    for (auto _ : state) {
        ZSlotOverride scope(&counter);
        ZJpegFile jpeg;
        ZBytes px;
        jpeg.Parse(reinterpret_cast<const uint8_t*>(f.data()), int32_t(f.size()));
        jpeg.DecodeRgba(&px);
    }
    state.counters["peak_MiB"] = double(counter.peak) / (1 << 20);
    state.counters["file_MiB"] = double(f.size()) / (1 << 20);
}

// The shapes above, by index.
BENCHMARK(Ours)
    ->Name("jpeg_decode/ours")
    ->DenseRange(0, kShapeCount - 1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Peer)
    ->Name("jpeg_decode/peer")
    ->DenseRange(0, kShapeCount - 1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Idct)->Name("jpeg_idct_blocks")->Unit(benchmark::kMicrosecond);
BENCHMARK(PeakMemory)
    ->Name("jpeg_peak_memory")
    ->DenseRange(0, kShapeCount - 1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

ZBENCH_RATIO_MAIN()
