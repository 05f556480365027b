// The colour conversion is not part of the decoder yet: every conversion
// fails, so no picture leaves the decoder unconverted.
#include "ZAv1ImageToRgba.h"

bool ZAv1ImageToRgba(const ZAv1Image&, ZBytes* rgba, int32_t, int32_t) {
    *rgba = ZBytes();
    return false;
}
