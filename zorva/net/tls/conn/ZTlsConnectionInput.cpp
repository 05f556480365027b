// The input buffer: raw bytes from the stream waiting to be taken as records.
#include "ZTlsConnection.h"

#include "ZNetError.h"
#include "ZTcpStream.h"

#include <cstring>

bool ZTlsConnection::FillInput(int32_t wanted, const ZNetDeadline& deadline,
                               int32_t* streamResult) {
    *streamResult = 0;
    if (wanted < 0 || (!m_stream && m_inputCount < wanted)) return false;
    while (m_inputCount < wanted) {
        // The rest of a record in one read (one copy, nothing left to move
        // when it is consumed); a header alone brings a chunk of its body.
        int32_t chunk = wanted - m_inputCount > kInputChunk ? wanted - m_inputCount : kInputChunk;
        int32_t needed = m_inputCount + chunk;
        int32_t size = m_input.Size();
        if (size < needed) {
            int32_t grown = size == 0 ? 4096 : size;
            while (grown < needed)
                grown *= 2;
            if (!m_input.Resize(grown)) return false;
        }
        uint32_t waitMs = 0;
        int32_t n = deadline.NextWait(&waitMs)
                        ? m_stream->Read(m_input.WritableData() + m_inputCount, chunk, waitMs)
                        : kZNetErrTimedOut;
        if (n <= 0) {
            *streamResult = n;
            return false;
        }
        m_inputCount += n;
    }
    return true;
}

void ZTlsConnection::ConsumeInput(int32_t count) {
    uint8_t* data = m_input.WritableData();
    memmove(data, data + count, size_t(m_inputCount - count));
    m_inputCount -= count;
}
