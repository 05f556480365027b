// The bitstream decoders are not in the library yet: every payload is
// refused, so WebP files parse and describe but do not decode.
#include "ZWebpCodecs.h"

bool ZVp8Decode(const uint8_t*, int32_t, ZBytes*, int32_t*, int32_t*) {
    return false;
}

bool ZVp8lDecode(const uint8_t*, int32_t, ZBytes*, int32_t*, int32_t*) {
    return false;
}

bool ZWebpApplyAlpha(const uint8_t*, int32_t, int32_t, int32_t, uint8_t*) {
    return false;
}
