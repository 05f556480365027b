// Zstandard decoding against libzstd.
#include "ZDecoderOracle.h"
#include "ZZstd.h"

#include <zstd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > (1 << 20)) return 0;
    int64_t max = ZFuzzMaxOutput(data[0]);
    const uint8_t* in = data + 1;
    size--;
    ZBytes ours;
    ZDecodeStatus st = ZZstdDecode(in, int32_t(size), max, &ours);
    static std::vector<uint8_t> ref;
    ref.resize(size_t(kZFuzzMaxOutput) + 1);
    size_t n = ZSTD_decompress(ref.data(), ref.size(), in, size);
    bool ok = !ZSTD_isError(n) && n <= size_t(kZFuzzMaxOutput);
    ref.resize(ok ? n : 0);
    ZFuzzCheck(ok, ref, st, ours, max, true);
    return 0;
}
