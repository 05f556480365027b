// TIFF decoding to RGBA, ours against libtiff (TIFFReadRGBAImageOriented),
// on a 3 MP RGB picture in each compression libtiff writes.
#include "ZBenchFile.h"
#include "ZBenchRatio.h"
#include "ZTiffFile.h"

#include <tiffio.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Writes a test picture through libtiff to a temporary file, loads it into a string and times both
// decoders on that memory. Make runs before each timed loop and starts from a fixed seed, so both
// sides of a case decode the same picture. The small callbacks after it give libtiff a read-only
// file over the string, with Memory holding the position they share.
constexpr uint32_t kWidth = 2000, kHeight = 1500;

// Smooth areas with noise, written by libtiff with the given compression.
std::string Make(uint16_t compression, uint16_t predictor) {
    // mkstemp replaces the X characters in place, so this must be a writable array.
    char path[] = "/tmp/zbench-tiff-XXXXXX";
    int fd = mkstemp(path);
    close(fd);
    TIFF* t = TIFFOpen(path, "w");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
    // The predictor tag belongs to the LZW and Deflate codecs, so it can be set only after the
    // compression, and is left out where the value is 1, meaning none.
    if (predictor > 1) TIFFSetField(t, TIFFTAG_PREDICTOR, predictor);
    // 1500 rows make 94 strips: 93 full ones cover 1488 rows and the last holds 12.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 16);
    std::vector<uint8_t> row(kWidth * 3);
    uint32_t seed = 7;
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth * 3; ++x) {
            seed = seed * 1103515245 + 12345;
            // Here x counts samples, not pixels, so neighbouring channels are nearly equal. At x =
            // 110, y = 50 the value is (10 + 10) x 3 = 60 plus noise of 0 to 3; larger sums wrap
            // at 256.
            row[x] = uint8_t((x / 11 + y / 5) * 3 + (seed >> 30));
        }
        TIFFWriteScanline(t, row.data(), y, 0);
    }
    // Closing flushes the last strip and writes the directory, so the file can be read back only
    // after this.
    TIFFClose(t);
    std::string file = ZBenchReadFile(path);
    unlink(path);
    return file;
}

// The string is borrowed and must outlive the TIFF handle that uses it.
struct Memory {
    const std::string* file;
    toff_t at;
};

tsize_t Read(thandle_t h, tdata_t out, tsize_t n) {
    Memory* m = static_cast<Memory*>(h);
    tsize_t left = tsize_t(m->file->size() - m->at);
    if (n > left) n = left;
    memcpy(out, m->file->data() + m->at, size_t(n));
    m->at += toff_t(n);
    return n;
}
// libtiff wants a full set of callbacks; the handle is opened for reading, so nothing is written.
tsize_t Write(thandle_t, tdata_t, tsize_t) {
    return 0;
}
toff_t Seek(thandle_t h, toff_t off, int whence) {
    Memory* m = static_cast<Memory*>(h);
    m->at = whence == SEEK_SET ? off : whence == SEEK_CUR ? m->at + off : m->file->size() + off;
    return m->at;
}
int Close(thandle_t) {
    return 0;
}
toff_t Size(thandle_t h) {
    return static_cast<Memory*>(h)->file->size();
}
// Returning 0 says that no mapping is available, which sends libtiff through Read and Seek.
int Map(thandle_t, tdata_t*, toff_t*) {
    return 0;
}
void Unmap(thandle_t, tdata_t, toff_t) {}

void Ours(benchmark::State& state, uint16_t compression, uint16_t predictor) {
    std::string file = Make(compression, predictor);
    for (auto _ : state) {
        ZTiffFile f;
        f.Parse(reinterpret_cast<const uint8_t*>(file.data()), int32_t(file.size()));
        ZBytes rgba = f.DecodeRgba();
        if (rgba.Size() != int32_t(kWidth * kHeight * 4)) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(rgba.Data());
    }
}

void Peer(benchmark::State& state, uint16_t compression, uint16_t predictor) {
    std::string file = Make(compression, predictor);
    // One uint32_t holds a whole RGBA pixel, and the buffer is reused by all iterations.
    std::vector<uint32_t> rgba(size_t(kWidth) * kHeight);
    TIFFSetWarningHandler(nullptr);
    for (auto _ : state) {
        Memory m{&file, 0};
        TIFF* t = TIFFClientOpen("mem", "rm", &m, Read, Write, Seek, Close, Size, Map, Unmap);
        // The top-left orientation is asked for explicitly, because libtiff's plain RGBA call puts
        // the bottom row first.
        if (!t ||
            !TIFFReadRGBAImageOriented(t, kWidth, kHeight, rgba.data(), ORIENTATION_TOPLEFT, 0))
            state.SkipWithError("libtiff failed");
        if (t) TIFFClose(t);
        benchmark::DoNotOptimize(rgba.data());
    }
}

#define TIFF_CASE(name, compression, predictor)                                                    \
    BENCHMARK_CAPTURE(Ours, name, compression, predictor)                                          \
        ->Name("tiff_" #name "/ours")                                                              \
        ->Unit(benchmark::kMillisecond);                                                           \
    BENCHMARK_CAPTURE(Peer, name, compression, predictor)                                          \
        ->Name("tiff_" #name "/peer")                                                              \
        ->Unit(benchmark::kMillisecond);

// Predictor 2 stores each sample as its difference from the same channel of the pixel to the left.
TIFF_CASE(none, COMPRESSION_NONE, 1)
TIFF_CASE(lzw, COMPRESSION_LZW, 1)
TIFF_CASE(lzw_predictor, COMPRESSION_LZW, 2)
TIFF_CASE(deflate, COMPRESSION_ADOBE_DEFLATE, 1)
TIFF_CASE(deflate_predictor, COMPRESSION_ADOBE_DEFLATE, 2)
TIFF_CASE(packbits, COMPRESSION_PACKBITS, 1)

} // namespace

ZBENCH_RATIO_MAIN()
