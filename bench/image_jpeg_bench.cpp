// JPEG decoding to RGBA, ours against libjpeg-turbo, on 12-megapixel 4:2:0
// pictures written by libjpeg-turbo (baseline and progressive). The peer
// decodes with the same settings as our reference (integer DCT, no fancy
// upsampling). Also: inverse DCT blocks per second, and the peak memory of
// our progressive decode (counted by an allocator in slot 1).
#include "ZBenchRatio.h"
#include "ZJpegFile.h"
#include "ZJpegIdct.h"
#include "ZPeakAllocator.h"
#include "ZSlotOverride.h"

#include <jpeglib.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 4000, kHeight = 3000;

// Smooth shapes, edges and a little noise, like a photograph.
std::vector<uint8_t> Picture() {
    std::vector<uint8_t> px(size_t(kWidth) * kHeight * 3);
    uint32_t seed = 2024;
    size_t i = 0;
    for (int y = 0; y < kHeight; y++)
        for (int x = 0; x < kWidth; x++) {
            seed = seed * 1103515245 + 12345;
            int noise = int(seed >> 28);
            int band = ((x / 97) ^ (y / 61)) & 1 ? 40 : 0;
            px[i++] = uint8_t((x / 16 + band + noise) & 255);
            px[i++] = uint8_t((y / 12 + (x * y) / 40000 + noise) & 255);
            px[i++] = uint8_t((200 - x / 25 + y / 30 + band) & 255);
        }
    return px;
}

std::string Encode(bool progressive) {
    std::vector<uint8_t> px = Picture();
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = kWidth;
    c.image_height = kHeight;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 85, TRUE);
    if (progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = px.data() + size_t(c.next_scanline) * kWidth * 3;
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::string file(reinterpret_cast<char*>(out), size);
    free(out);
    return file;
}

const std::string& File(int progressive) {
    static std::string files[2];
    if (files[progressive].empty()) files[progressive] = Encode(progressive != 0);
    return files[progressive];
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
        std::unique_ptr<uint8_t[]> px(new uint8_t[size_t(kWidth) * kHeight * 4]);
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
            JSAMPROW row = px.get() + size_t(d.output_scanline) * kWidth * 4;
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

// 0 baseline, 1 progressive.
BENCHMARK(Ours)->Name("jpeg_decode/ours")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Peer)->Name("jpeg_decode/peer")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Idct)->Name("jpeg_idct_blocks")->Unit(benchmark::kMicrosecond);
BENCHMARK(PeakMemory)
    ->Name("jpeg_peak_memory")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

ZBENCH_RATIO_MAIN()
