/*
 * Grows one heap block for a decoder's output and turns it into a ZBytes at the end. Creation
 * fixes the limit, each reserve makes room before the decoder writes, and the end call either
 * hands the block over or frees it. The decoder advances size itself. A reserve may move the
 * block, so pointers into data must be taken again afterwards.
 */
#include "ZDecodeOutput.h"

#include "ZAlloc.h"
#include "ZSysMemory.h"

namespace {

// Valid only for data set by ZDecodeOutputReserve, which leaves room for the header in front.
ZBytesHeader* HeaderOf(uint8_t* data) {
    return reinterpret_cast<ZBytesHeader*>(data - sizeof(ZBytesHeader));
}

} // namespace

bool ZDecodeOutputCreate(ZDecodeOutput* out, int64_t maxOutput, int64_t pad) {
    *out = ZDecodeOutput{nullptr, 0, 0, ZBytesMaxSize, pad};
    if (maxOutput < 0) return false;
    if (maxOutput > 0 && maxOutput < ZBytesMaxSize) out->limit = maxOutput;
    return true;
}

void ZDecodeOutputDestroy(ZDecodeOutput* out) {
    if (out->data) ZFree(HeaderOf(out->data));
    *out = ZDecodeOutput{nullptr, 0, 0, out->limit, out->pad};
}

ZDecodeStatus ZDecodeOutputReserve(ZDecodeOutput* out, int64_t needed, int64_t first) {
    // When capacity equals limit, as for a buffer the caller owns, one of these two tests returns
    // and ZRealloc is never reached.
    if (needed <= out->capacity) return ZDecodeStatus::Done;
    if (needed > out->limit) return ZDecodeStatus::TooLarge;
    int64_t cap = out->capacity * 2;
    if (cap < needed + out->pad) cap = needed + out->pad;
    if (cap < first) cap = first;
    // Still enough, because needed was checked against the limit: capacity 100, needed 101 and
    // limit 150 give 200, cut to 150.
    if (cap > out->limit) cap = out->limit;
    void* old = out->data ? HeaderOf(out->data) : nullptr;
    void* block = ZRealloc(old, sizeof(ZBytesHeader) + uint64_t(cap));
    // out is unchanged here, so it can still be destroyed.
    if (!block) return ZDecodeStatus::OutOfMemory;
    // A large body is written front to back once: large pages spare most of
    // the page faults of those first writes.
    ZSysAdviseLargePages(block, sizeof(ZBytesHeader) + uint64_t(cap));
    out->data = static_cast<uint8_t*>(block) + sizeof(ZBytesHeader);
    out->capacity = cap;
    return ZDecodeStatus::Done;
}

ZBytes ZDecodeOutputFinish(ZDecodeOutput* out) {
    ZBytes result;
    if (out->size == 0 || !out->data) {
        ZDecodeOutputDestroy(out);
        return result;
    }
    void* block = HeaderOf(out->data);
    if (out->size < out->capacity) {
        // Shrinking keeps the bytes; a failed shrink keeps the larger block.
        void* smaller = ZRealloc(block, sizeof(ZBytesHeader) + uint64_t(out->size));
        if (smaller) block = smaller;
    }
    auto* header = static_cast<ZBytesHeader*>(block);
    header->refCount.store(1, std::memory_order_relaxed);
    header->size = int32_t(out->size);
    result.AttachData(reinterpret_cast<uint8_t*>(header + 1));
    *out = ZDecodeOutput{nullptr, 0, 0, out->limit, out->pad};
    return result;
}

ZDecodeStatus ZDecodeOutputEnd(ZDecodeOutput* out, ZDecodeStatus status, ZBytes* result) {
    if (status == ZDecodeStatus::Done) {
        *result = ZDecodeOutputFinish(out);
    } else {
        ZDecodeOutputDestroy(out);
        result->Clear();
    }
    return status;
}
