/*
 * Swaps a coroutine's three binding fields for the scope's token and puts the saved ones back at
 * the end. The scope holds one reference for itself and the binding holds another, so each is
 * released separately. Scopes must end in reverse order of creation, because the destructor
 * overwrites whatever is bound at that moment.
 */
#include "ZCancelScope.h"

#include "ZCancelToken.h"
#include "ZCoroutine.h"

namespace {

void ReleaseBinding(void* token, void (*release)(void*)) {
    if (token && release) release(token);
}

} // namespace

ZCancelScope::ZCancelScope(ZCancelToken* token)
    : m_token(token), m_coroutine(ZCoroutine::Current()), m_savedToken(nullptr),
      m_savedIsCancelled(nullptr), m_savedRelease(nullptr) {
    ZCancelToken::AddRef(m_token);
    ZCoroutine* co = m_coroutine;
    if (!co) return;
    m_savedToken = co->boundToken;
    m_savedIsCancelled = co->isCancelledHook;
    m_savedRelease = co->releaseHook;
    // The saved binding keeps its token alive while the scope replaces it.
    if (m_savedIsCancelled == ZCancelToken::IsCancelledHook && m_savedToken) {
        ZCancelToken::AddRef(static_cast<ZCancelToken*>(m_savedToken));
        m_savedRelease = ZCancelToken::ReleaseHook;
    }
    void* replacedToken = co->boundToken;
    void (*replacedRelease)(void*) = co->releaseHook;
    ZCancelToken::AddRef(m_token); // the binding's own reference
    co->boundToken = m_token;
    co->isCancelledHook = ZCancelToken::IsCancelledHook;
    co->releaseHook = m_token ? ZCancelToken::ReleaseHook : nullptr;
    // Releasing comes after the new binding is in place, so the coroutine never points at a token
    // it has given up. For an outer scope's token the count goes up by one above and down by one
    // here, leaving it unchanged.
    ReleaseBinding(replacedToken, replacedRelease);
}

ZCancelScope::~ZCancelScope() {
    if (ZCoroutine* co = m_coroutine) {
        void* takenToken = co->boundToken;
        void (*takenRelease)(void*) = co->releaseHook;
        co->boundToken = m_savedToken;
        co->isCancelledHook = m_savedIsCancelled;
        co->releaseHook = m_savedRelease;
        ReleaseBinding(takenToken, takenRelease);
    } else {
        ReleaseBinding(m_savedToken, m_savedRelease);
    }
    ZCancelToken::Release(m_token);
}
