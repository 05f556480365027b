// Raw DEFLATE, zlib and gzip decoding against zlib's inflate; a zlib stream
// read in pieces must give what it gives in one buffer.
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

// The zlib stream cut into pieces at spots taken from the control byte, into
// a buffer of the maximum output (capped): same status, same bytes.
void CheckPieces(const ZFuzzInput& in, ZDecodeStatus whole, const ZBytes& ours) {
    int64_t cap = in.maxOutput;
    static std::vector<uint8_t> out;
    out.resize(size_t(cap));
    int32_t size = int32_t(in.size), step = 1 + int32_t(in.control >> 5) * 7;
    std::vector<ZInflatePiece> pieces;
    for (int32_t at = 0; at < size; at += step)
        pieces.push_back({in.data + at, size - at < step ? size - at : step});
    int64_t produced = 0;
    ZDecodeStatus st =
        ZInflateZlibPieces(pieces.data(), int32_t(pieces.size()), out.data(), cap, &produced);
    if (st != whole) abort();
    if (st == ZDecodeStatus::Done &&
        (produced != ours.Size() || memcmp(out.data(), ours.Data(), size_t(produced)) != 0))
        abort();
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
    if (which == 1) CheckPieces(in, st, ours);
    return 0;
}
