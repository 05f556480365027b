// Session life, stream slots, GOAWAY and RST_STREAM from our side.
#include "ZHttp2Session.h"

#include "ZAlloc.h"
#include "ZHttp2QueuedEvent.h"

// Starts and ends a session and manages its fixed table of stream slots. Start queues the preface
// and then our SETTINGS, while GoAway and ResetStream queue the frames that end the connection or
// one stream. AcquireStream finds a stream's slot or claims one through PickSlot and ClaimSlot. A
// closed stream keeps its slot until another needs it, and from then on IsRetired recognises its
// id.
ZHttp2Session::ZHttp2Session() = default;

ZHttp2Session::~ZHttp2Session() {
    ZFree(m_input);
    ZFree(m_block);
    while (m_eventHead) {
        // The link is read first, since it goes away with the node.
        ZHttp2QueuedEvent* next = m_eventHead->next;
        ZHttp2QueuedEvent::Destroy(m_eventHead);
        m_eventHead = next;
    }
}

bool ZHttp2Session::Start() {
    if (m_started) return false;
    // Set before anything is queued, so a Start that failed cannot be run again.
    m_started = true;
    m_nextStreamId = 1;
    // Entries for the encoder cost a hash lookup instead of a table scan;
    // without memory for the index the encoder scans.
    ZHpackTable::EnableIndex(&m_encoder);
    if (!QueueOutput(ZBytes::FromData(kZHttp2Preface, kZHttp2PrefaceSize))) return false;
    if (!SendSettings()) return false;
    m_prefaceDone = true;
    return true;
}

void ZHttp2Session::GoAway(int32_t errorCode, const char* message) {
    uint32_t last = 0;
    for (const ZHttp2Stream& s : m_streams)
        if (s.inUse && s.streamId > last) last = s.streamId;
    QueueOutput(ZHttp2BuildGoAway(last, uint32_t(errorCode), message));
    m_dead = true;
}

bool ZHttp2Session::ResetStream(uint32_t streamId, int32_t errorCode) {
    if (streamId == 0) return true;
    if (ZHttp2Stream* s = FindStream(streamId)) {
        s->state = kZHttp2StreamClosed;
        // Lets ReceiveHeaders drop a late block on this stream instead of treating it as a
        // protocol error.
        s->resetSent = true;
    }
    return QueueOutput(ZHttp2BuildRstStream(streamId, uint32_t(errorCode)));
}

int32_t ZHttp2Session::ActiveStreamCount() const {
    int32_t n = 0;
    for (const ZHttp2Stream& s : m_streams)
        if (s.inUse && s.state != kZHttp2StreamClosed) n++;
    return n;
}

const ZHttp2Stream* ZHttp2Session::Stream(uint32_t streamId) const {
    for (const ZHttp2Stream& s : m_streams)
        if (s.inUse && s.streamId == streamId) return &s;
    return nullptr;
}

ZHttp2Stream* ZHttp2Session::FindStream(uint32_t streamId) {
    return const_cast<ZHttp2Stream*>(Stream(streamId));
}

ZHttp2Stream* ZHttp2Session::PickSlot(uint32_t streamId) {
    if (ZHttp2Stream* s = FindStream(streamId)) return s;
    for (ZHttp2Stream& s : m_streams)
        if (!s.inUse) return &s;
    // Closed slots are reused only when no unused one is left, so a finished stream stays visible
    // through Stream for longer.
    for (ZHttp2Stream& s : m_streams)
        if (s.state == kZHttp2StreamClosed) return &s;
    return nullptr;
}

void ZHttp2Session::ClaimSlot(ZHttp2Stream* s, uint32_t streamId) {
    s->streamId = streamId;
    s->state = kZHttp2StreamIdle;
    // Starts from the peer's latest SETTINGS value; later changes arrive as deltas through
    // ApplySetting.
    s->sendWindow = m_peerInitialWindowSize;
    s->receiveWindow = kStreamReceiveWindow;
    s->inUse = true;
    s->resetSent = false;
}

ZHttp2Stream* ZHttp2Session::AcquireStream(uint32_t streamId) {
    if (ZHttp2Stream* s = FindStream(streamId)) return s;
    ZHttp2Stream* s = PickSlot(streamId);
    if (s) ClaimSlot(s, streamId);
    return s;
}

bool ZHttp2Session::IsRetired(uint32_t streamId) const {
    if (streamId == 0 || Stream(streamId)) return false;
    // Odd ids are ours, even ones the peer's. With 7 the highest opened, 5 without a slot is
    // retired, while 9 was never opened.
    return streamId <= (streamId & 1 ? m_highestOpenedId : m_highestPromisedId);
}
