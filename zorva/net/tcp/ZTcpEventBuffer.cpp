/*
 * Lends stream code a kEventReadSize buffer that is kept per thread and reused; an object created
 * while it is taken allocates and frees its own.
 */
#include "ZTcpEventBuffer.h"

#include "ZAlloc.h"
#include "ZTcpStream.h"

namespace {

struct ThreadBuffer {
    uint8_t* data = nullptr;
    bool busy = false;
    ~ThreadBuffer() { ZFree(data); }
};

thread_local ThreadBuffer tBuffer;

uint8_t* NewBuffer() {
    return static_cast<uint8_t*>(ZCalloc(ZTcpStream::kEventReadSize, 1));
}

} // namespace

ZTcpEventBuffer::ZTcpEventBuffer() : m_data(nullptr), m_own(tBuffer.busy) {
    if (m_own) {
        m_data = NewBuffer();
        return;
    }
    if (!tBuffer.data) tBuffer.data = NewBuffer();
    m_data = tBuffer.data;
    // After a failed allocation busy stays false, so the next object tries again.
    tBuffer.busy = m_data != nullptr;
}

ZTcpEventBuffer::~ZTcpEventBuffer() {
    if (m_own)
        ZFree(m_data);
    else if (m_data)
        tBuffer.busy = false;
}
