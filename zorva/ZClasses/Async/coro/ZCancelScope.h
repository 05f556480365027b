// ZCancelScope: binds a token to the running coroutine for the scope's
// length; every wait of the network layer finds it there and registers its
// wake-up in it. Scopes nest: each restores exactly the binding it found,
// and every reference it took is given back. Outside a coroutine a scope
// only holds its token.
#pragma once

#include <cstdint>

struct ZCancelToken;
struct ZCoroutine;

class ZCancelScope {
public:
    // A null token makes the coroutine count as not cancelled until the
    // scope ends.
    explicit ZCancelScope(ZCancelToken* token);
    ~ZCancelScope();
    ZCancelScope(const ZCancelScope&) = delete;
    ZCancelScope& operator=(const ZCancelScope&) = delete;

private:
    ZCancelToken* m_token;
    ZCoroutine* m_coroutine;
    void* m_savedToken;
    bool (*m_savedIsCancelled)(void*);
    void (*m_savedRelease)(void*);
};
