/*
 * Arms a timer that cancels the token held by the coroutine's cancel scope, and disarms it when
 * the object ends.
 */
#include "ZUpdateDeadline.h"

#include "ZCancelToken.h"
#include "ZEventLoop.h"

ZCancelToken* ZUpdateDeadline::NewToken() {
    ZCancelToken* token = nullptr;
    ZCancelToken::Create(&token);
    return token;
}

ZUpdateDeadline::ZUpdateDeadline(ZEventLoop* loop, int32_t timeoutMs)
    : m_loop(loop), m_token(NewToken()), m_scope(m_token) {
    // Without a token there is nothing to cancel, so no timer is set.
    if (m_token) m_timer = m_loop->AddTimer(uint32_t(timeoutMs > 0 ? timeoutMs : 0), OnTimer, this);
}

ZUpdateDeadline::~ZUpdateDeadline() {
    if (m_timer) m_loop->CancelTimer(m_timer);
    // The scope still holds its own reference until it ends after this.
    if (m_token) ZCancelToken::Release(m_token);
}

void ZUpdateDeadline::OnTimer(void* self) {
    ZUpdateDeadline* deadline = static_cast<ZUpdateDeadline*>(self);
    // A fired timer is forgotten, so the destructor does not cancel it.
    deadline->m_timer = 0;
    deadline->m_passed = true;
    ZCancelToken::Cancel(deadline->m_token);
}
