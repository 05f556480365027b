// Receiving: input buffering, frame boundaries and dispatch by type.
#include "ZHttp2Session.h"

#include "ZAlloc.h"

#include <cstring>

// Cuts received bytes into frames and hands each whole frame to the Receive method for its type.
// With nothing buffered, ProcessFrames reads the caller's bytes and AppendInput keeps the
// unfinished tail; otherwise new bytes join the buffer first and frames are read from there.
// m_inputStart and m_inputLength mark the unread span of m_input. A payload pointer therefore
// refers to the caller's bytes or to m_input, which the next append may move.
bool ZHttp2Session::Feed(const uint8_t* data, uint32_t length) {
    if (!m_started || m_dead) return false;
    if (length == 0) return true;
    if (!data) return false;
    // The sum is taken in 64 bits so that it cannot wrap. The cap counts buffered plus new bytes,
    // even those that would be consumed at once.
    if (length > kMaxInput || uint64_t(m_inputLength) + length > kMaxInput) {
        GoAway(kZHttp2FlowControlError, nullptr);
        return false;
    }
    uint32_t used = 0;
    if (m_inputLength == 0) {
        // Whole frames are handled straight from the caller's bytes; only a
        // partial one is kept.
        if (!ProcessFrames(data, length, &used)) return false;
        return used == length || m_dead || AppendInput(data + used, length - used);
    }
    if (!AppendInput(data, length)) return false;
    // A failed ProcessFrames leaves used at 0, so the buffered span then stays as it was.
    bool ok = ProcessFrames(m_input + m_inputStart, m_inputLength, &used);
    m_inputStart += used;
    m_inputLength -= used;
    // Rewinding an empty buffer gives the next append the full capacity without a memmove.
    if (m_inputLength == 0) m_inputStart = 0;
    return ok;
}

bool ZHttp2Session::AppendInput(const uint8_t* data, uint32_t length) {
    uint32_t need = m_inputLength + length; // both bounded by kMaxInput
    if (need <= m_inputCapacity) {
        // The bytes fit but may sit too far right: with capacity 1024, start 900, 100 unread and
        // 200 new, 900 + 300 passes the end, so the unread part slides to the front.
        if (m_inputStart + need > m_inputCapacity) {
            memmove(m_input, m_input + m_inputStart, m_inputLength);
            m_inputStart = 0;
        }
    } else {
        // Doubling from 1024: 700 unread plus 600 new need 1300 and get 2048. A failed allocation
        // leaves the old buffer in place.
        uint32_t capacity = 1024;
        while (capacity < need)
            capacity *= 2;
        auto* grown = static_cast<uint8_t*>(ZMalloc(capacity));
        if (!grown) return false;
        if (m_inputLength > 0) memcpy(grown, m_input + m_inputStart, m_inputLength);
        ZFree(m_input);
        m_input = grown;
        m_inputCapacity = capacity;
        m_inputStart = 0;
    }
    memcpy(m_input + m_inputStart + m_inputLength, data, length);
    m_inputLength = need;
    return true;
}

bool ZHttp2Session::ProcessFrames(const uint8_t* data, uint32_t length, uint32_t* consumed) {
    uint32_t at = 0;
    while (length - at >= kZHttp2FrameHeaderSize) {
        const uint8_t* h = data + at;
        uint32_t payload = ZHttp2Read24(h);
        // Checked as soon as the header is there, so an oversized payload is never waited for or
        // buffered.
        if (payload > kMaxReceivedFrame) {
            GoAway(kZHttp2FrameSizeError, nullptr);
            return false;
        }
        // Incomplete frame: `at` stays on its header, so the header is read again once more bytes
        // arrive.
        if (length - at - kZHttp2FrameHeaderSize < payload) break;
        if (!ProcessFrame(h[3], h[4], ZHttp2Read32(h + 5) & kZHttp2StreamIdMask,
                          h + kZHttp2FrameHeaderSize, payload))
            return false;
        at += kZHttp2FrameHeaderSize + payload;
        // A received GOAWAY with an error ends the connection: what follows
        // it is not read.
        if (m_dead) break;
    }
    *consumed = at;
    return true;
}

bool ZHttp2Session::ProcessFrame(uint8_t type, uint8_t flags, uint32_t streamId,
                                 const uint8_t* payload, uint32_t length) {
    // Between a HEADERS or PUSH_PROMISE without END_HEADERS and the end of its block, HTTP/2
    // allows only CONTINUATION on the same stream.
    if (m_blockStreamId != 0 && (type != kZHttp2Continuation || streamId != m_blockStreamId))
        return false;
    switch (type) {
    case kZHttp2Data:
        return ReceiveData(flags, streamId, payload, length);
    case kZHttp2Headers:
        return ReceiveHeaders(flags, streamId, payload, length);
    case kZHttp2Priority:
        return ReceivePriority(streamId, payload, length);
    case kZHttp2RstStream:
        return ReceiveRstStream(streamId, payload, length);
    case kZHttp2Settings:
        return ReceiveSettings(flags, streamId, payload, length);
    case kZHttp2PushPromise:
        return ReceivePushPromise(flags, streamId, payload, length);
    case kZHttp2Ping:
        return ReceivePing(flags, streamId, payload, length);
    case kZHttp2GoAway:
        return ReceiveGoAway(streamId, payload, length);
    case kZHttp2WindowUpdate:
        return ReceiveWindowUpdate(streamId, payload, length);
    case kZHttp2Continuation:
        return ReceiveContinuation(flags, streamId, payload, length);
    default:
        return true; // unknown types are ignored (RFC 7540 section 4.1)
    }
}
