// Construction, destruction and hand-over of the POP3 client engine.
#include "ZPOP3Client.h"

namespace {

template <typename T>
void SwapValue(T& a, T& b) {
    T t = a;
    a = b;
    b = t;
}

} // namespace

ZPOP3Client::ZPOP3Client()
    : m_state(kWaitingGreeting), m_pending(kPendingNone), m_multiLine(false), m_positive(false),
      m_scan() {}

ZPOP3Client::~ZPOP3Client() {
    ZMailRecvBuffer::Destroy(m_recv);
    m_body.SecureRelease();
    m_statusText.SecureClear();
    DropPart();
}

void ZPOP3Client::Swap(ZPOP3Client& a, ZPOP3Client& b) {
    SwapValue(a.m_state, b.m_state);
    SwapValue(a.m_pending, b.m_pending);
    SwapValue(a.m_multiLine, b.m_multiLine);
    ZMailRecvBuffer::Swap(a.m_recv, b.m_recv);
    a.m_statusText.Swap(b.m_statusText);
    SwapValue(a.m_positive, b.m_positive);
    SwapValue(a.m_body, b.m_body);
    SwapValue(a.m_part, b.m_part);
    a.m_partStatus.Swap(b.m_partStatus);
    SwapValue(a.m_scan, b.m_scan);
}

void ZPOP3Client::MoveAssign(ZPOP3Client& target, ZPOP3Client& source) {
    if (&target == &source) return;
    ZPOP3Client old; // receives the target's contents and destroys them
    Swap(old, target);
    Swap(target, source);
}

void ZPOP3Client::DiscardBuffered() {
    ZMailRecvBuffer::WipeAll(m_recv);
    DropPart();
    m_scan.active = false;
}

void ZPOP3Client::DropPart() {
    // Only the bytes written are wiped: the block was made for an announced
    // size that may be far larger than what came.
    m_part.Truncate(m_scan.partLength);
    m_part.SecureRelease();
    m_partStatus.SecureClear();
}

int32_t ZPOP3Client::Fail() {
    m_state = kError;
    return kFailed;
}
