// Zstandard decoding against libzstd.
#include "ZDecoderOracle.h"
#include "ZZstd.h"

#include <zstd.h>

// Both decoders get the same bytes; libzstd may write one byte more than kZFuzzMaxOutput, so
// output just over the cap is seen as too long and counts as a failure.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ZFuzzInput in;
    if (!ZFuzzSplit(data, size, &in)) return 0;
    ZBytes ours;
    ZDecodeStatus st = ZZstdDecode(in.data, int32_t(in.size), in.maxOutput, &ours);
    static std::vector<uint8_t> ref;
    ref.resize(size_t(kZFuzzMaxOutput) + 1);
    size_t n = ZSTD_decompress(ref.data(), ref.size(), in.data, in.size);
    bool ok = !ZSTD_isError(n) && n <= size_t(kZFuzzMaxOutput);
    ref.resize(ok ? n : 0);
    ZFuzzCheck(ok, ref, st, ours, in.maxOutput, true);
    return 0;
}
