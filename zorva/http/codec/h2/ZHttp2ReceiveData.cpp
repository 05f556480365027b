// Received DATA and flow control in both directions.
#include "ZHttp2Session.h"

#include "ZHttp2Padding.h"
#include "ZHttp2QueuedEvent.h"

// Turns DATA frames into events and keeps the flow-control windows of both directions. Received
// bytes are charged to the connection and stream windows, the event is queued, the stream state
// moves on if the frame ended it, and TopUpWindows then gives credit back. Frames for streams that
// are closed or have lost their slot charge the connection window alone. WINDOW_UPDATE frames work
// the other way and raise the windows that limit our own sending.
bool ZHttp2Session::ReceiveData(uint8_t flags, uint32_t streamId, const uint8_t* payload,
                                uint32_t length) {
    if (streamId == 0) return false;
    ZHttp2Stream* s = FindStream(streamId);
    // Frames the peer sent before it saw our RST_STREAM, or before its
    // stream's slot went to another: no event, but the connection window
    // must still be given back or a long-lived connection stalls.
    if (!s) return IsRetired(streamId) && ChargeConnection(length);
    switch (s->state) {
    case kZHttp2StreamIdle:
        GoAway(kZHttp2ProtocolError, "DATA on idle stream");
        return false;
    case kZHttp2StreamHalfClosedRemote:
        ResetStream(streamId, kZHttp2StreamClosedError);
        return false;
    case kZHttp2StreamClosed:
        return ChargeConnection(length);
    default:
        break;
    }
    const uint8_t* data = payload;
    uint32_t dataLength = length;
    if (!ZHttp2StripPadding(flags, &data, &dataLength)) return false;
    // Padding counts against both windows.
    if (length > m_connectionReceiveWindow || length > s->receiveWindow) return false;
    m_connectionReceiveWindow -= length;
    s->receiveWindow -= length;

    bool end = flags & kZHttp2FlagEndStream;
    ZHttp2QueuedEvent* e = ZHttp2QueuedEvent::Create(kZHttp2EventData, streamId, 0);
    if (!e) return false;
    e->endStream = end;
    // An empty frame still yields an event, because its END_STREAM flag may be all it carries.
    if (dataLength > 0) {
        e->data = ZBytes::FromData(data, dataLength);
        if (e->data.IsNull()) {
            ZHttp2QueuedEvent::Destroy(e);
            return false;
        }
    }
    AppendEvent(e);
    if (end) {
        if (s->state == kZHttp2StreamHalfClosedLocal) {
            s->state = kZHttp2StreamClosed;
            // Queued behind the data event, so the owner reads the last bytes before it learns
            // that the stream closed.
            if (!PushEvent(kZHttp2EventStreamClosed, streamId, 0)) return false;
        } else {
            s->state = kZHttp2StreamHalfClosedRemote;
        }
    }
    // The state is already updated, so a stream that has just ended gets no WINDOW_UPDATE of its
    // own.
    return TopUpWindows(s);
}

bool ZHttp2Session::ChargeConnection(uint32_t length) {
    if (length > m_connectionReceiveWindow) return false;
    m_connectionReceiveWindow -= length;
    return TopUpWindows(nullptr);
}

bool ZHttp2Session::TopUpWindows(ZHttp2Stream* s) {
    // Waiting until half is used keeps small frames from each causing an update. With 8 MiB of the
    // 16 left, the increment is 8 MiB.
    if (m_connectionReceiveWindow <= kConnectionReceiveWindow / 2) {
        uint32_t increment = uint32_t(kConnectionReceiveWindow - m_connectionReceiveWindow);
        if (!QueueOutput(ZHttp2BuildWindowUpdate(0, increment))) return false;
        m_connectionReceiveWindow = kConnectionReceiveWindow;
    }
    if (s && s->state != kZHttp2StreamHalfClosedRemote && s->state != kZHttp2StreamClosed &&
        s->receiveWindow <= kStreamReceiveWindow / 2) {
        uint32_t increment = uint32_t(kStreamReceiveWindow - s->receiveWindow);
        if (!QueueOutput(ZHttp2BuildWindowUpdate(s->streamId, increment))) return false;
        s->receiveWindow = kStreamReceiveWindow;
    }
    return true;
}

bool ZHttp2Session::ReceiveWindowUpdate(uint32_t streamId, const uint8_t* payload,
                                        uint32_t length) {
    if (length != 4) return false;
    uint32_t increment = ZHttp2Read32(payload) & kZHttp2StreamIdMask;
    if (increment == 0) return false;
    if (streamId == 0) {
        // The sum is 64-bit and cannot wrap. From 65535 an increment of 2147418112 just reaches
        // the 2147483647 limit, and one more fails.
        if (m_connectionSendWindow + increment > kZHttp2StreamIdMask) {
            GoAway(kZHttp2FlowControlError, "window overflow");
            return false;
        }
        m_connectionSendWindow += increment;
        return true;
    }
    ZHttp2Stream* s = FindStream(streamId);
    if (!s || s->state == kZHttp2StreamClosed) return true;
    // An overflow here costs only this stream: it is reset and reported closed, and the session
    // lives on.
    if (s->sendWindow + increment > kZHttp2StreamIdMask) {
        return ResetStream(streamId, kZHttp2FlowControlError) &&
               PushEvent(kZHttp2EventStreamClosed, streamId, kZHttp2FlowControlError);
    }
    s->sendWindow += increment;
    return true;
}
