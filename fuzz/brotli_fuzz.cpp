// Brotli decoding against libbrotlidec.
#include "ZBrotli.h"
#include "ZDecoderOracle.h"

#include <brotli/decode.h>

// Gives the reference the full 4 MiB whatever maximum the first byte chose, so ZFuzzCheck can tell
// a TooLarge result from a wrong one.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ZFuzzInput in;
    if (!ZFuzzSplit(data, size, &in)) return 0;
    ZBytes ours;
    ZDecodeStatus st = ZBrotliDecode(in.data, int32_t(in.size), in.maxOutput, &ours);
    static std::vector<uint8_t> ref;
    ref.resize(size_t(kZFuzzMaxOutput) + 1);
    size_t n = ref.size();
    bool ok =
        BrotliDecoderDecompress(in.size, in.data, &n, ref.data()) == BROTLI_DECODER_RESULT_SUCCESS;
    // The comparison needs the exact decoded length; a failed decode leaves nothing to compare.
    ref.resize(ok ? n : 0);
    ZFuzzCheck(ok && n <= size_t(kZFuzzMaxOutput), ref, st, ours, in.maxOutput, true);
    return 0;
}
