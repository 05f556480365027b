// Received header blocks: HEADERS and PUSH_PROMISE with their CONTINUATION
// frames, decoded through the session's HPACK decoder table.
#include "ZHttp2Session.h"

#include "ZAlloc.h"
#include "ZHpackDecode.h"
#include "ZHttp2Padding.h"
#include "ZHttp2QueuedEvent.h"

#include <cstring>

// Collects header blocks and turns them into header or push-promise events. ReceiveHeaders and
// ReceivePushPromise settle the stream state, describe the block in the m_block fields and call
// StartHeaderBlock. A block that fits one frame is decoded straight from it; otherwise its
// fragments gather in m_block until a CONTINUATION carries END_HEADERS. Blocks must be decoded in
// arrival order, even those whose result is dropped, because each can change the shared decoder
// table.
bool ZHttp2Session::ReceiveHeaders(uint8_t flags, uint32_t streamId, const uint8_t* payload,
                                   uint32_t length) {
    if (streamId == 0) return false;
    if (!ZHttp2StripPadding(flags, &payload, &length)) return false;
    if (flags & kZHttp2FlagPriority) {
        if (length < 5) return false;
        if ((ZHttp2Read32(payload) & kZHttp2StreamIdMask) == streamId) return false;
        payload += 5;
        length -= 5;
    }
    bool end = flags & kZHttp2FlagEndStream;
    ZHttp2Stream* s = FindStream(streamId);
    // A response or trailers the peer sent before it saw our RST_STREAM:
    // decoded to keep the decoder table in step with the peer's, then dropped.
    bool discard = s ? s->state == kZHttp2StreamClosed && s->resetSent : IsRetired(streamId);
    bool closes = false;
    if (!discard) {
        // Reached only for blocks that are kept, so a late one for a retired stream cannot take a
        // slot.
        s = AcquireStream(streamId);
        if (!s) return false;
        if (s->state == kZHttp2StreamHalfClosedRemote || s->state == kZHttp2StreamClosed) {
            GoAway(kZHttp2StreamClosedError, "HEADERS on closed stream");
            return false;
        }
        if (s->state == kZHttp2StreamIdle) s->state = kZHttp2StreamOpen;
        if (end) {
            // END_STREAM closes the stream only if our side had already finished; otherwise we may
            // still send on it.
            closes = s->state == kZHttp2StreamHalfClosedLocal;
            s->state = closes ? kZHttp2StreamClosed : kZHttp2StreamHalfClosedRemote;
        }
    }
    // A nonzero id marks the block as open, and the fields stay valid across CONTINUATION frames
    // until CloseHeaderBlock clears the id.
    m_blockStreamId = streamId;
    m_blockKind = kZHttp2EventHeaders;
    m_blockPromisedId = 0;
    m_blockEndStream = end;
    m_blockClosesStream = closes;
    m_blockDiscard = discard;
    return StartHeaderBlock(flags, payload, length);
}

bool ZHttp2Session::ReceivePushPromise(uint8_t flags, uint32_t streamId, const uint8_t* payload,
                                       uint32_t length) {
    if (streamId == 0) return false;
    if (!ZHttp2StripPadding(flags, &payload, &length)) return false;
    if (length < 4) return false;
    uint32_t promised = ZHttp2Read32(payload) & kZHttp2StreamIdMask;
    // Streams opened by a server have even ids, and 0 is the connection itself.
    if (promised == 0 || (promised & 1)) return false;
    // Recorded before a slot is sought, so IsRetired knows the id even if the stream goes
    // untracked.
    if (promised > m_highestPromisedId) m_highestPromisedId = promised;
    // Without a free slot the pushed stream goes untracked; the block is
    // still decoded for the table.
    if (ZHttp2Stream* s = AcquireStream(promised)) s->state = kZHttp2StreamHalfClosedLocal;
    m_blockStreamId = streamId;
    m_blockKind = kZHttp2EventPushPromise;
    m_blockPromisedId = promised;
    m_blockEndStream = false;
    m_blockClosesStream = false;
    m_blockDiscard = false;
    return StartHeaderBlock(flags, payload + 4, length - 4);
}

bool ZHttp2Session::ReceiveContinuation(uint8_t flags, uint32_t streamId, const uint8_t* payload,
                                        uint32_t length) {
    // A CONTINUATION is valid only while a block is open, and only on that block's stream.
    if (m_blockStreamId == 0 || streamId != m_blockStreamId) return false;
    if (++m_continuationCount > kMaxContinuations) {
        GoAway(kZHttp2EnhanceYourCalm, "excessive CONTINUATION frames");
        return false;
    }
    if (uint64_t(m_blockLength) + length > kMaxHeaderBlock) return false;
    // A failed append sets m_blockOverflow, which makes FinishHeaderBlock fail when the block
    // ends.
    AppendHeaderFragment(payload, length);
    if (flags & kZHttp2FlagEndHeaders) return FinishHeaderBlock();
    return true;
}

// The block described by the m_block* fields starts with this fragment.
bool ZHttp2Session::StartHeaderBlock(uint8_t flags, const uint8_t* fragment, uint32_t length) {
    if (flags & kZHttp2FlagEndHeaders) {
        // The payload is decoded in place, without a copy into m_block.
        bool ok = DecodeHeaderBlock(fragment, length);
        CloseHeaderBlock();
        return ok;
    }
    if (length > kMaxHeaderBlock) {
        CloseHeaderBlock();
        return false;
    }
    AppendHeaderFragment(fragment, length);
    return true;
}

bool ZHttp2Session::AppendHeaderFragment(const uint8_t* fragment, uint32_t length) {
    if (m_blockOverflow) return false;
    uint64_t need = uint64_t(m_blockLength) + length;
    if (need > kMaxHeaderBlock) {
        m_blockOverflow = true;
        return false;
    }
    if (need > m_blockCapacity) {
        // Doubling from 256 gives 1024 for a need of 1000. The limit of 1 MiB is itself 256
        // doubled, so the capacity never passes it or wraps.
        uint32_t capacity = m_blockCapacity ? m_blockCapacity : 256;
        while (capacity < need)
            capacity *= 2;
        auto* grown = static_cast<uint8_t*>(ZRealloc(m_block, capacity));
        if (!grown) {
            m_blockOverflow = true;
            return false;
        }
        m_block = grown;
        m_blockCapacity = capacity;
    }
    if (length > 0) memcpy(m_block + m_blockLength, fragment, length);
    m_blockLength = uint32_t(need);
    return true;
}

bool ZHttp2Session::FinishHeaderBlock() {
    bool ok = !m_blockOverflow && DecodeHeaderBlock(m_block, m_blockLength);
    CloseHeaderBlock();
    return ok;
}

// Ends the block whether it decoded or not. The buffer and its capacity are kept for the next
// block, and the destructor frees them.
void ZHttp2Session::CloseHeaderBlock() {
    m_blockStreamId = 0;
    m_blockLength = 0;
    m_blockOverflow = false;
    m_continuationCount = 0;
}

bool ZHttp2Session::DecodeHeaderBlock(const uint8_t* block, uint32_t length) {
    uint32_t count = 0;
    // Decoding comes before the discard test because the table has to follow the peer's in either
    // case.
    bool ok =
        ZHpackDecodeBlock(&m_decoder, block, length, m_fields, ZHttp2Event::kMaxHeaders, &count);
    ZHttp2QueuedEvent* e = nullptr;
    if (ok && !m_blockDiscard) {
        int32_t value = m_blockKind == kZHttp2EventPushPromise ? int32_t(m_blockPromisedId) : 0;
        e = ZHttp2QueuedEvent::Create(m_blockKind, m_blockStreamId, value);
        ok = e && ZHttp2QueuedEvent::TakeHeaders(e, m_fields, count);
    }
    if (!ok || m_blockDiscard) {
        ZHttp2QueuedEvent::Destroy(e);
        // A failed block may have filled any of the fields.
        for (ZHttp2Header& f : m_fields) {
            f.name.Clear();
            f.value.Clear();
            f.flag = false;
        }
        // A dropped block that decoded well still returns true, so only a real failure stops the
        // session.
        return ok;
    }
    e->endStream = m_blockEndStream;
    AppendEvent(e);
    // The close follows the header event, so the owner sees the final headers or trailers first.
    if (m_blockClosesStream) return PushEvent(kZHttp2EventStreamClosed, m_blockStreamId, 0);
    return true;
}
