// The output and event queues: frames leave in the order they were queued,
// events in the order the frames arrived.
#include "ZHttp2Session.h"

#include "ZHttp2QueuedEvent.h"

#include <utility>

bool ZHttp2Session::QueueOutput(ZBytes&& chunk) {
    // A frame that cannot be built or queued would leave the peer out of
    // step with us: the session ends instead.
    if (chunk.IsNull() || m_outputCount >= kMaxOutputChunks) {
        m_dead = true;
        return false;
    }
    m_output[(m_outputHead + m_outputCount) % kMaxOutputChunks] = std::move(chunk);
    m_outputCount++;
    return true;
}

ZBytes ZHttp2Session::TakeOutput() {
    if (m_outputCount == 0) return ZBytes();
    ZBytes chunk = std::move(m_output[m_outputHead]);
    m_outputHead = (m_outputHead + 1) % kMaxOutputChunks;
    m_outputCount--;
    return chunk;
}

bool ZHttp2Session::AppendEvent(ZHttp2QueuedEvent* e) {
    if (!e) return false;
    if (m_eventTail)
        m_eventTail->next = e;
    else
        m_eventHead = e;
    m_eventTail = e;
    m_eventCount++;
    return true;
}

bool ZHttp2Session::PushEvent(int32_t kind, uint32_t streamId, int32_t value) {
    return AppendEvent(ZHttp2QueuedEvent::Create(kind, streamId, value));
}

bool ZHttp2Session::NextEvent(ZHttp2Event* out) {
    ZHttp2QueuedEvent* e = m_eventHead;
    if (!e) return false;
    m_eventHead = e->next;
    if (!m_eventHead) m_eventTail = nullptr;
    m_eventCount--;

    uint32_t previous = out->headerCount;
    out->kind = e->kind;
    out->streamId = e->streamId;
    out->data = std::move(e->data);
    out->headerCount = e->headerCount;
    for (uint32_t i = 0; i < e->headerCount; i++) {
        out->headers[i].name = std::move(e->headers[i].name);
        out->headers[i].value = std::move(e->headers[i].value);
        out->headers[i].flag = e->headers[i].flag;
    }
    for (uint32_t i = e->headerCount; i < ZHttp2Event::kMaxHeaders; i++) {
        if (i < previous) {
            out->headers[i].name.Clear();
            out->headers[i].value.Clear();
        }
        out->headers[i].flag = false;
    }
    out->endStream = e->endStream;
    out->value = e->value;
    ZHttp2QueuedEvent::Destroy(e);
    return true;
}
