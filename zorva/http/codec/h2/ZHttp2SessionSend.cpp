// Sending: our SETTINGS, request header blocks and request bodies.
#include "ZHttp2Session.h"

#include "ZHpackEncode.h"

namespace {

// INITIAL_WINDOW_SIZE kStreamReceiveWindow (8 MiB), MAX_CONCURRENT_STREAMS
// 16; everything else keeps the protocol default.
constexpr uint8_t kSettingsPayload[] = {0x00, 0x04, 0x00, 0x80, 0x00, 0x00,
                                        0x00, 0x03, 0x00, 0x00, 0x00, 0x10};
// The payload spells the window by hand as big-endian 00 80 00 00. This stops the build when the
// constant changes, as a reminder to change those octets too.
static_assert(ZHttp2Session::kStreamReceiveWindow == 0x800000);

} // namespace

// Queues SETTINGS first, then the WINDOW_UPDATE for stream 0. The larger connection window is
// recorded only once both frames are queued.
bool ZHttp2Session::SendSettings() {
    if (!QueueOutput(
            ZHttp2BuildFrame(kZHttp2Settings, 0, 0, kSettingsPayload, sizeof kSettingsPayload)))
        return false;
    // The connection window has no setting: it grows by WINDOW_UPDATE.
    int64_t increment = kConnectionReceiveWindow - kDefaultWindow;
    if (!QueueOutput(ZHttp2BuildWindowUpdate(0, uint32_t(increment)))) return false;
    m_connectionReceiveWindow = kConnectionReceiveWindow;
    return true;
}

uint32_t ZHttp2Session::FragmentSize() const {
    return m_peerMaxFrameSize > kMaxReceivedFrame ? m_peerMaxFrameSize : kMaxReceivedFrame;
}

// Returns the new stream id, or 0 when refused. The checks and the slot choice come before
// encoding, because an encoded block may have changed the HPACK table and must then reach the
// peer.
int32_t ZHttp2Session::OpenStream(const ZHttp2Header* headers, int32_t count, bool endStream) {
    if (!m_started || m_dead || m_goAwayReceived) return 0;
    if (count < 0 || (count > 0 && !headers)) return 0;
    if (uint32_t(ActiveStreamCount()) >= m_peerMaxConcurrentStreams) return 0;
    if (m_nextStreamId <= 0) return 0;
    uint32_t id = uint32_t(m_nextStreamId);
    ZHttp2Stream* slot = PickSlot(id);
    if (!slot) return 0;
    // Encoding fails before it touches the table, so a refused request
    // leaves the session exactly as it was.
    ZBytes block;
    if (!ZHpackEncodeBlock(&m_encoder, headers, uint32_t(count), &block, kMaxSentHeaderBlock))
        return 0;
    ClaimSlot(slot, id);
    slot->state = endStream ? kZHttp2StreamHalfClosedLocal : kZHttp2StreamOpen;
    m_highestOpenedId = id;
    // Ids advance by 2 to keep their parity. After 0x7FFFFFFF none is left: -1 makes later calls
    // return 0, as ids cannot be reused on a connection.
    m_nextStreamId = id + 2 <= kZHttp2StreamIdMask ? int32_t(id + 2) : -1;
    bool sent = SendHeaders(id, block, endStream);
    // The block may hold credentials.
    block.SecureRelease();
    if (!sent) {
        slot->inUse = false; // the session is dead
        return 0;
    }
    return int32_t(id);
}

// Splits a block that exceeds one fragment: 40000 octets at a fragment of 16384 give frames of
// 16384, 16384 and 7232. END_STREAM goes on HEADERS, since CONTINUATION has no such flag, and
// END_HEADERS on the last frame.
bool ZHttp2Session::SendHeaders(uint32_t streamId, const ZBytes& block, bool endStream) {
    uint32_t length = uint32_t(block.Size());
    uint32_t fragment = FragmentSize();
    uint8_t end = endStream ? kZHttp2FlagEndStream : 0;
    if (length <= fragment)
        return QueueOutput(ZHttp2BuildFrame(kZHttp2Headers, end | kZHttp2FlagEndHeaders, streamId,
                                            block.Data(), length));
    // HEADERS and its CONTINUATION frames must go out back to back: the
    // whole sequence needs room in the queue, or the session ends.
    uint32_t frames = (length + fragment - 1) / fragment;
    // Checked before the first frame is queued, so no partial sequence is left when room is short.
    // The session cannot go on without this block, as the encoder's table may already include its
    // entries.
    if (m_outputCount + uint64_t(frames) > kMaxOutputChunks) {
        m_dead = true;
        return false;
    }
    if (!QueueOutput(ZHttp2BuildFrame(kZHttp2Headers, end, streamId, block.Data(), fragment)))
        return false;
    for (uint32_t at = fragment; at < length; at += fragment) {
        uint32_t n = length - at < fragment ? length - at : fragment;
        uint8_t flags = at + n == length ? kZHttp2FlagEndHeaders : 0;
        if (!QueueOutput(
                ZHttp2BuildFrame(kZHttp2Continuation, flags, streamId, block.Data() + at, n)))
            return false;
    }
    return true;
}

// Queues as much as the stream window, the connection window and the output queue permit, and
// returns the octets taken. The caller must offer the rest again, with endStream still set.
uint32_t ZHttp2Session::SendData(uint32_t streamId, const uint8_t* data, uint32_t length,
                                 bool endStream) {
    if (m_dead) return 0;
    ZHttp2Stream* s = FindStream(streamId);
    // Only a stream whose sending side is still open may carry DATA.
    if (!s || (s->state != kZHttp2StreamOpen && s->state != kZHttp2StreamHalfClosedRemote))
        return 0;
    if (length > 0 && !data) return 0;
    // An empty frame uses no flow-control window, so the window limits are skipped. The result is
    // 0 even when END_STREAM was queued, as it counts octets only.
    if (length == 0) {
        if (endStream &&
            QueueOutput(ZHttp2BuildFrame(kZHttp2Data, kZHttp2FlagEndStream, streamId, nullptr, 0)))
            FinishSending(s);
        return 0;
    }
    int64_t amount = length;
    if (s->sendWindow < amount) amount = s->sendWindow;
    if (m_connectionSendWindow < amount) amount = m_connectionSendWindow;
    uint32_t fragment = FragmentSize();
    // Body data stops short of the full queue, leaving kControlChunkReserve places for other
    // frames.
    uint32_t limit = kMaxOutputChunks - kControlChunkReserve;
    int64_t room = m_outputCount < limit ? int64_t(limit - m_outputCount) * fragment : 0;
    if (room < amount) amount = room;
    // A send window can be negative after the peer lowers its initial window size, hence signed
    // arithmetic and a test for below zero.
    if (amount <= 0) return 0;
    // END_STREAM must wait until the whole body fits: with 50000 octets offered and a window of
    // 20000, 20000 go out and the stream stays open.
    bool finish = endStream && amount == length;
    uint32_t sent = 0;
    while (sent < amount) {
        uint32_t n = uint32_t(amount) - sent < fragment ? uint32_t(amount) - sent : fragment;
        uint8_t flags = finish && sent + n == amount ? kZHttp2FlagEndStream : 0;
        if (!QueueOutput(ZHttp2BuildFrame(kZHttp2Data, flags, streamId, data + sent, n))) break;
        sent += n;
        // Both windows are charged per queued frame, so a break leaves them matching the returned
        // count.
        s->sendWindow -= n;
        m_connectionSendWindow -= n;
    }
    if (finish && sent == amount) FinishSending(s);
    return sent;
}

// Called once END_STREAM is queued. If the peer had already finished, the stream is closed;
// otherwise only our side is.
void ZHttp2Session::FinishSending(ZHttp2Stream* s) {
    s->state = s->state == kZHttp2StreamHalfClosedRemote ? kZHttp2StreamClosed
                                                         : kZHttp2StreamHalfClosedLocal;
}
