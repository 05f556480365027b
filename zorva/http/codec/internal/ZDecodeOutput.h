// The growing output of a one-shot decoder. The bytes live in a block laid
// out as a ZBytes block, so the finished output becomes the result without a
// copy. The capacity never passes the limit, so writes anywhere below the
// capacity (also scratch bytes past the size) can never produce more than the
// caller allowed.
#pragma once

#include "ZBytes.h"
#include "ZDecodeStatus.h"

#include <cstdint>

struct ZDecodeOutput {
    uint8_t* data;    // null until the first growth
    int64_t capacity; // bytes writable at data
    int64_t size;     // bytes produced
    int64_t limit;    // the caller's maximum, or the largest ZBytes
    int64_t pad;      // extra room asked for on every growth past doubling
};

// Limits from a caller's maximum: negative is refused (false), 0 means only
// the ZBytes size bound, anything larger is clamped to it.
bool ZDecodeOutputCreate(ZDecodeOutput* out, int64_t maxOutput, int64_t pad);
void ZDecodeOutputDestroy(ZDecodeOutput* out);

// Makes room for at least `needed` bytes in total: TooLarge when needed passes
// the limit, OutOfMemory when the block cannot grow. The new capacity is
// max(2 x capacity, needed + pad, first) clamped to the limit; a block of
// megabytes asks the system for large pages.
ZDecodeStatus ZDecodeOutputReserve(ZDecodeOutput* out, int64_t needed, int64_t first);

// Hands the produced bytes over as a ZBytes (shared empty for none) and
// leaves the output empty.
ZBytes ZDecodeOutputFinish(ZDecodeOutput* out);

// Ends a decode: on Done the output becomes *result, otherwise it is freed
// and *result is the shared empty. Returns status.
ZDecodeStatus ZDecodeOutputEnd(ZDecodeOutput* out, ZDecodeStatus status, ZBytes* result);
