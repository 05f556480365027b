// The lossy decoder is not in the library yet: every "VP8 " payload is
// refused, so lossy files parse and describe but do not decode.
#include "ZWebpCodecs.h"

bool ZVp8Decode(const uint8_t*, int32_t, ZBytes*, int32_t*, int32_t*) {
    return false;
}
