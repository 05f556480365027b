// Raw DEFLATE, zlib and gzip decoding against zlib's inflate.
#include "ZDecoderOracle.h"
#include "ZInflate.h"

#include <zlib.h>

namespace {

// zlib's verdict; a wrapped stream counts only when it fills the input, as
// ours reads its trailer from the end.
bool Reference(const uint8_t* data, size_t size, int windowBits, bool whole,
               std::vector<uint8_t>* out) {
    z_stream z{};
    if (inflateInit2(&z, windowBits) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = uInt(size);
    out->resize(size_t(kZFuzzMaxOutput) + 1);
    z.next_out = out->data();
    z.avail_out = uInt(out->size());
    int rc = inflate(&z, Z_FINISH);
    out->resize(out->size() - z.avail_out);
    bool ok = rc == Z_STREAM_END && (!whole || z.avail_in == 0);
    inflateEnd(&z);
    return ok;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ZFuzzInput in;
    if (!ZFuzzSplit(data, size, &in)) return 0;
    int which = (in.control >> 3) % 3;
    static const ZInflateWrapper kWrappers[3] = {ZInflateWrapper::Raw, ZInflateWrapper::Zlib,
                                                 ZInflateWrapper::Gzip};
    static const int kWindowBits[3] = {-15, 15, 31};
    ZBytes ours;
    ZDecodeStatus st =
        ZInflateDecode(kWrappers[which], in.data, int32_t(in.size), in.maxOutput, &ours);
    static std::vector<uint8_t> ref;
    bool ok = Reference(in.data, in.size, kWindowBits[which], which != 0, &ref);
    // zlib takes a gzip header CRC and checks it; ours skips it.
    if (which == 2 && in.size > 3 && (in.data[3] & 2)) ok = false;
    ZFuzzCheck(ok && ref.size() <= size_t(kZFuzzMaxOutput), ref, st, ours, in.maxOutput);
    return 0;
}
