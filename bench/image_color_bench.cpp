// Applying an ICC profile (Adobe RGB, colord-data) to a 12 MP RGBA picture,
// ours against LittleCMS 2 (relative colorimetric, 8-bit RGBA in place).
#include "ZBenchFile.h"
#include "ZBenchRatio.h"
#include "ZColorManagement.h"

#include <lcms2.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Counted in pixels, as both converters expect; the buffers hold four times as many bytes,
// 48,000,000.
constexpr int64_t kPixels = 4000 * 3000;
const char* kProfile = "/usr/share/color/icc/colord/AdobeRGB1998.icc";

std::string Profile() {
    return ZBenchReadFile(kProfile);
}

const std::vector<uint8_t>& Picture() {
    // Built once from a fixed seed, so both sides convert the same noise.
    static std::vector<uint8_t> px = [] {
        std::vector<uint8_t> v(size_t(kPixels) * 4);
        uint32_t seed = 3;
        for (uint8_t& b : v) {
            seed = seed * 1103515245 + 12345;
            // The top byte is used because the low bits of such a generator repeat in short
            // cycles. The first step from seed 3 gives 3,310,558,080, whose top byte is 197.
            b = uint8_t(seed >> 24);
        }
        return v;
    }();
    return px;
}

void Ours(benchmark::State& state) {
    std::string profile = Profile();
    std::vector<uint8_t> px = Picture();
    for (auto _ : state) {
        state.PauseTiming();
        // The conversion works in place, so without this copy the second iteration would convert
        // pixels already converted. It runs with the clock stopped.
        px = Picture();
        state.ResumeTiming();
        if (!ZIccApplyProfile(reinterpret_cast<const uint8_t*>(profile.data()),
                              int64_t(profile.size()), px.data(), kPixels))
            state.SkipWithError("not applied");
        benchmark::DoNotOptimize(px.data());
    }
}

void Peer(benchmark::State& state) {
    std::string profile = Profile();
    std::vector<uint8_t> px = Picture();
    for (auto _ : state) {
        state.PauseTiming();
        px = Picture();
        state.ResumeTiming();
        // Built per call like ours, so both pay their setup.
        cmsHPROFILE in = cmsOpenProfileFromMem(profile.data(), cmsUInt32Number(profile.size()));
        cmsHPROFILE out = cmsCreate_sRGBProfile();
        // LittleCMS leaves extra channels alone by default; the flag makes it carry alpha over to
        // the output.
        cmsHTRANSFORM t = cmsCreateTransform(in, TYPE_RGBA_8, out, TYPE_RGBA_8,
                                             INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_COPY_ALPHA);
        // Input and output may be the same buffer because both formats take four bytes per pixel.
        cmsDoTransform(t, px.data(), px.data(), cmsUInt32Number(kPixels));
        cmsDeleteTransform(t);
        cmsCloseProfile(in);
        cmsCloseProfile(out);
        benchmark::DoNotOptimize(px.data());
    }
}

BENCHMARK(Ours)->Name("icc_12mp/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(Peer)->Name("icc_12mp/peer")->Unit(benchmark::kMillisecond);

} // namespace

ZBENCH_RATIO_MAIN()
