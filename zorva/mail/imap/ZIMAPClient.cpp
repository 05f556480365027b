// Construction, destruction, hand-over and accessors of the IMAP client engine.
#include "ZIMAPClient.h"

#include <new>

#include "ZAlloc.h"

namespace {

template <typename T>
void SwapValue(T& a, T& b) {
    T t = a;
    a = b;
    b = t;
}

const ZString& EmptyLine() {
    // Static, so the reference UntaggedLine hands out for a bad index stays valid after the call.
    static const ZString empty;
    return empty;
}

} // namespace

ZIMAPClient::ZIMAPClient()
    : m_state(kWaitingGreeting), m_tagCounter(0), m_pending(kPendingOther), m_lines(nullptr),
      m_lineCapacity(0), m_untaggedCount(0), m_untaggedLimit(kDefaultUntaggedLimit),
      m_spans(nullptr), m_spanCapacity(0), m_scan(), m_open(), m_openCount(0) {}

// The buffer struct has no destructor, so it is destroyed by hand. The lines were built by
// placement new in a raw block: each of the m_lineCapacity slots needs its destructor run, not
// just the m_untaggedCount in use, before the block is freed.
ZIMAPClient::~ZIMAPClient() {
    ZMailRecvBuffer::Destroy(m_recv);
    ClearLines();
    for (int32_t i = 0; i < m_lineCapacity; i++)
        m_lines[i].~ZString();
    ZFree(m_lines);
    ZFree(m_spans);
    m_statusText.SecureClear();
}

void ZIMAPClient::ClearLines() {
    for (int32_t i = 0; i < m_untaggedCount; i++)
        m_lines[i].SecureClear();
    m_untaggedCount = 0;
}

// Each data member has to be listed here; one left out would stay behind in MoveAssign, and an
// owning pointer would then be out of step with its capacity.
void ZIMAPClient::Swap(ZIMAPClient& a, ZIMAPClient& b) {
    SwapValue(a.m_state, b.m_state);
    SwapValue(a.m_tagCounter, b.m_tagCounter);
    a.m_lastTag.Swap(b.m_lastTag);
    SwapValue(a.m_pending, b.m_pending);
    ZMailRecvBuffer::Swap(a.m_recv, b.m_recv);
    a.m_completedTag.Swap(b.m_completedTag);
    a.m_statusText.Swap(b.m_statusText);
    a.m_byeText.Swap(b.m_byeText);
    SwapValue(a.m_lines, b.m_lines);
    SwapValue(a.m_lineCapacity, b.m_lineCapacity);
    SwapValue(a.m_untaggedCount, b.m_untaggedCount);
    SwapValue(a.m_untaggedLimit, b.m_untaggedLimit);
    SwapValue(a.m_spans, b.m_spans);
    SwapValue(a.m_spanCapacity, b.m_spanCapacity);
    SwapValue(a.m_scan, b.m_scan);
    for (int32_t i = 0; i < kMaxPipelined; i++)
        SwapValue(a.m_open[i], b.m_open[i]);
    SwapValue(a.m_openCount, b.m_openCount);
}

void ZIMAPClient::MoveAssign(ZIMAPClient& target, ZIMAPClient& source) {
    if (&target == &source) return;
    ZIMAPClient old; // receives the target's contents and destroys them
    Swap(old, target);
    // At this point the target is a fresh engine, so this swap gives it the source's contents and
    // leaves the source fresh.
    Swap(target, source);
}

const ZString& ZIMAPClient::UntaggedLine(int32_t index) const {
    if (index < 0 || index >= m_untaggedCount) return EmptyLine();
    return m_lines[index];
}

void ZIMAPClient::SetUntaggedLimit(int32_t limit) {
    // A limit of 10 becomes 64, and 2000000 becomes 1048576.
    if (limit < kDefaultUntaggedLimit) limit = kDefaultUntaggedLimit;
    if (limit > kMaxUntaggedLimit) limit = kMaxUntaggedLimit;
    m_untaggedLimit = limit;
    // The running scan may already have dropped lines beyond the old limit, so the response is
    // scanned again from its first byte.
    m_scan.active = false;
}

void ZIMAPClient::DiscardBuffered() {
    ZMailRecvBuffer::WipeAll(m_recv);
    // The scan offsets referred to the bytes just wiped.
    m_scan.active = false;
}

// The error state is sticky: OnServerData returns at once in it, and no state mask of the builders
// includes bit 5.
int32_t ZIMAPClient::Fail() {
    m_state = kError;
    return kFailed;
}
