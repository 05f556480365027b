/*
 * Turns a time-out into a fixed clock reading and back into the time left for each wait.
 */
#include "ZNetDeadline.h"

#include "ZSysClock.h"

ZNetDeadline ZNetDeadline::In(uint32_t timeoutMs) {
    ZNetDeadline deadline;
    if (timeoutMs > 0) deadline.m_at = ZSysMonotonicMs() + timeoutMs;
    return deadline;
}

bool ZNetDeadline::Passed() const {
    return m_at != 0 && ZSysMonotonicMs() >= m_at;
}

bool ZNetDeadline::NextWait(uint32_t* timeoutMs) const {
    *timeoutMs = 0;
    if (m_at == 0) return true;
    uint64_t now = ZSysMonotonicMs();
    if (now >= m_at) return false;
    // At least 1 here, because now is below m_at; a 0 would tell the caller to wait without limit.
    uint64_t left = m_at - now;
    *timeoutMs = left > 0xffffffffu ? 0xffffffffu : uint32_t(left);
    return true;
}

ZNetDeadline ZNetDeadline::Sooner(ZNetDeadline other) const {
    if (m_at == 0) return other;
    if (other.m_at == 0 || m_at <= other.m_at) return *this;
    return other;
}
