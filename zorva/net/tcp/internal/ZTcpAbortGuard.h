// The abort guard of stream code that may resume a coroutine: a resumed
// coroutine may destroy the stream, whose destructor then sets the guard's
// byte. Code that sees Aborted() returns at once without touching the
// stream; the guard hands the news to the guard below it on the stack.
#pragma once

#include <cstdint>

#include "ZTcpStream.h"

class ZTcpAbortGuard {
public:
    // The stream points at the guard only while the guard lives: the
    // destructor puts the saved pointer back.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif
    explicit ZTcpAbortGuard(ZTcpStream* stream) : m_stream(stream), m_saved(stream->m_abortFlag) {
        stream->m_abortFlag = &m_aborted;
    }
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    ~ZTcpAbortGuard() {
        if (!m_aborted)
            m_stream->m_abortFlag = m_saved;
        else if (m_saved)
            *m_saved = 1;
    }
    ZTcpAbortGuard(const ZTcpAbortGuard&) = delete;
    ZTcpAbortGuard& operator=(const ZTcpAbortGuard&) = delete;

    bool Aborted() const {
        return m_aborted != 0;
    }

private:
    ZTcpStream* m_stream;
    uint8_t* m_saved;
    uint8_t m_aborted = 0;
};
