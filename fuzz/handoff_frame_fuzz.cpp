// The hand-off frame reader on arbitrary bytes fed in arbitrary pieces:
// it accepts exactly the well-formed frames (checked here independently)
// and, once it refuses, takes nothing more.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "EMHandoffFrame.h"

namespace {

bool WellFormed(const uint8_t* data, size_t size) {
    if (size < 8 || std::memcmp(data, "OSTR", 4) != 0) return false;
    uint64_t length = (uint64_t(data[4]) << 24) | (data[5] << 16) | (data[6] << 8) | data[7];
    return length <= uint64_t(kEMHandoffMaxText) && size == 8 + length &&
           std::memchr(data + 8, 0, length) == nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    size_t step = 1 + data[0] % 16;
    const uint8_t* frame = data + 1;
    size_t frameSize = size - 1;
    EMHandoffFrameReader reader;
    EMHandoffFrameReader::Status status = EMHandoffFrameReader::kNeedMore;
    for (size_t at = 0; at < frameSize; at += step) {
        size_t piece = frameSize - at < step ? frameSize - at : step;
        EMHandoffFrameReader::Status before = status;
        status = reader.Feed(frame + at, int32_t(piece));
        if (before == EMHandoffFrameReader::kBad && status != before) abort();
    }
    bool done = status == EMHandoffFrameReader::kDone;
    if (done != WellFormed(frame, frameSize)) abort();
    if (done && (reader.Text().Length() != int32_t(frameSize - 8) ||
                 std::memcmp(reader.Text().CStr(), frame + 8, frameSize - 8) != 0))
        abort();
    return 0;
}
