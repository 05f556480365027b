// Brotli decoding against libbrotlidec.
#include "ZBrotli.h"
#include "ZDecoderOracle.h"

#include <brotli/decode.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > (1 << 20)) return 0;
    int64_t max = ZFuzzMaxOutput(data[0]);
    const uint8_t* in = data + 1;
    size--;
    ZBytes ours;
    ZDecodeStatus st = ZBrotliDecode(in, int32_t(size), max, &ours);
    static std::vector<uint8_t> ref;
    ref.resize(size_t(kZFuzzMaxOutput) + 1);
    size_t n = ref.size();
    bool ok = BrotliDecoderDecompress(size, in, &n, ref.data()) == BROTLI_DECODER_RESULT_SUCCESS;
    ref.resize(ok ? n : 0);
    ZFuzzCheck(ok && n <= size_t(kZFuzzMaxOutput), ref, st, ours, max, true);
    return 0;
}
