// Received control frames: PRIORITY, RST_STREAM, SETTINGS, PING, GOAWAY.
#include "ZHttp2Session.h"

#include "ZHpackTable.h"

namespace {

// Applies received control frames to the session and its stream slots. Each handler checks the
// stream id and length first, and a false result means the connection cannot go on. SETTINGS and
// PING are answered through the output queue, while RST_STREAM and GOAWAY reach the owner as
// events. Lifetime counters on RST_STREAM, SETTINGS and PING turn a flood into a GOAWAY of our
// own.
constexpr uint32_t kMaxPeerHeaderTable = 65536;
constexpr uint32_t kMinFrameSize = 16384;
constexpr uint32_t kMaxFrameSize = 16777215;
constexpr int64_t kMinWindow = -(int64_t(1) << 31);
constexpr int64_t kMaxWindow = (int64_t(1) << 31) - 1;

} // namespace

bool ZHttp2Session::ReceivePriority(uint32_t streamId, const uint8_t* payload, uint32_t length) {
    // Priorities are accepted and ignored.
    return streamId != 0 && length == 5 &&
           (ZHttp2Read32(payload) & kZHttp2StreamIdMask) != streamId;
}

bool ZHttp2Session::ReceiveRstStream(uint32_t streamId, const uint8_t* payload, uint32_t length) {
    if (streamId == 0 || length != 4) return false;
    // Counted before the stream lookup, so resets for streams without a slot use up the allowance
    // too: 256 pass, the 257th ends the session.
    if (++m_rstStreamCount > kMaxRstStreams) {
        GoAway(kZHttp2EnhanceYourCalm, "rapid RST_STREAM flood");
        return false;
    }
    ZHttp2Stream* s = FindStream(streamId);
    if (!s) return true;
    s->state = kZHttp2StreamClosed;
    return PushEvent(kZHttp2EventStreamClosed, streamId, int32_t(ZHttp2Read32(payload)));
}

bool ZHttp2Session::ReceiveSettings(uint8_t flags, uint32_t streamId, const uint8_t* payload,
                                    uint32_t length) {
    if (streamId != 0) return false;
    if (flags & kZHttp2FlagAck) return length == 0;
    if (length % 6 != 0) return false;
    if (++m_settingsCount > kMaxSettings) {
        GoAway(kZHttp2EnhanceYourCalm, "rapid SETTINGS flood");
        return false;
    }
    // An entry is a 16-bit id and a 32-bit value, so 12 bytes hold two. They apply in wire order,
    // and a rejected entry leaves the earlier ones applied.
    for (uint32_t at = 0; at < length; at += 6) {
        uint16_t id = uint16_t(payload[at] << 8 | payload[at + 1]);
        if (!ApplySetting(id, ZHttp2Read32(payload + at + 2))) return false;
    }
    m_settingsReceived = true;
    // The acknowledgement tells the peer its values are in force, so it is queued only after the
    // last entry was applied.
    return QueueOutput(ZHttp2BuildFrame(kZHttp2Settings, kZHttp2FlagAck, 0, nullptr, 0));
}

bool ZHttp2Session::ApplySetting(uint16_t id, uint32_t value) {
    switch (id) {
    case kZHttp2SettingInitialWindowSize: {
        if (value > uint32_t(kMaxWindow)) return false;
        // The change also reaches streams already open and may push a window below zero. With
        // 65535 of 65535 bytes sent, a new value of 16384 gives a delta of -49151 and that same
        // window, which WINDOW_UPDATEs must first bring back above zero.
        int64_t delta = int64_t(value) - int64_t(m_peerInitialWindowSize);
        // Every open stream is checked before one is changed, so an overflow leaves all windows as
        // they were.
        for (const ZHttp2Stream& s : m_streams) {
            if (!s.inUse || s.state == kZHttp2StreamClosed) continue;
            if (s.sendWindow + delta < kMinWindow || s.sendWindow + delta > kMaxWindow) {
                GoAway(kZHttp2FlowControlError, "window overflow");
                return false;
            }
        }
        for (ZHttp2Stream& s : m_streams)
            if (s.inUse && s.state != kZHttp2StreamClosed) s.sendWindow += delta;
        m_peerInitialWindowSize = value;
        return true;
    }
    case kZHttp2SettingMaxFrameSize:
        if (value < kMinFrameSize || value > kMaxFrameSize) return false;
        m_peerMaxFrameSize = value;
        return true;
    case kZHttp2SettingHeaderTableSize:
        // The peer may allow a larger table than we want to keep, so the encoder's is capped at
        // 65536 bytes.
        ZHpackTable::SetEncoderMaxSize(&m_encoder,
                                       value < kMaxPeerHeaderTable ? value : kMaxPeerHeaderTable);
        return true;
    case kZHttp2SettingMaxConcurrentStreams:
        m_peerMaxConcurrentStreams = value;
        return true;
    default:
        return true; // ENABLE_PUSH, MAX_HEADER_LIST_SIZE and unknown ids
    }
}

bool ZHttp2Session::ReceivePing(uint8_t flags, uint32_t streamId, const uint8_t* payload,
                                uint32_t length) {
    if (streamId != 0 || length != 8) return false;
    if (flags & kZHttp2FlagAck) return true;
    if (++m_pingCount > kMaxPings) {
        GoAway(kZHttp2EnhanceYourCalm, "rapid PING flood");
        return false;
    }
    return QueueOutput(ZHttp2BuildPing(payload, true));
}

bool ZHttp2Session::ReceiveGoAway(uint32_t streamId, const uint8_t* payload, uint32_t length) {
    if (streamId != 0 || length < 8) return false;
    uint32_t last = ZHttp2Read32(payload);
    uint32_t code = ZHttp2Read32(payload + 4);
    if (!PushEvent(kZHttp2EventGoAway, last, int32_t(code))) return false;
    m_goAwayReceived = true;
    // The limit only ever goes down: after a GOAWAY with id 7, a later one with 9 leaves it at 7.
    if ((last & kZHttp2StreamIdMask) < m_goAwayLastStreamId)
        m_goAwayLastStreamId = last & kZHttp2StreamIdMask;
    // NO_ERROR is graceful: the streams up to the last id go on to their
    // end, no new ones open. Any error ends the connection at once.
    if (code != kZHttp2NoError) m_dead = true;
    return true;
}
