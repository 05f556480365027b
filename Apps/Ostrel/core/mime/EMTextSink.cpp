/*
 * Builds text directly in the block of a ZString and hands that block over at the end by a swap,
 * without copying. The length is tracked outside the string, so it has to be committed before the
 * string is used or grown. A null buffer marks failure and makes every later Ensure return false.
 */
#include "EMTextSink.h"

#include <cstring>

EMTextSink::EMTextSink(int64_t reserve) {
    if (reserve < 1) reserve = 1;
    if (reserve > ZStringMaxLength) reserve = ZStringMaxLength;
    m_buffer = m_text.WritableBuffer(int32_t(reserve));
    if (m_buffer) m_capacity = m_text.Header()->capacity;
}

bool EMTextSink::Grow(int32_t extra) {
    if (!m_buffer) return false;
    int64_t need = int64_t(m_length) + extra;
    if (need > ZStringMaxLength) {
        m_buffer = nullptr;
        return false;
    }
    // With capacity 100, 90 bytes written and 80 more wanted, half again gives 150 but 170 are
    // needed, so 170 is requested.
    int64_t want = int64_t(m_capacity) + m_capacity / 2;
    if (want < need) want = need;
    if (want > ZStringMaxLength) want = ZStringMaxLength;
    m_text.CommitLength(m_length);
    m_buffer = m_text.WritableBuffer(int32_t(want));
    if (!m_buffer) return false;
    m_capacity = m_text.Header()->capacity;
    return true;
}

void EMTextSink::PutData(const char* data, int32_t count) {
    if (count <= 0 || !Ensure(count)) return;
    memcpy(m_buffer + m_length, data, size_t(count));
    m_length += count;
}

ZString EMTextSink::Take() {
    ZString out;
    if (m_buffer && m_length > 0) {
        m_text.CommitLength(m_length);
        out.Swap(m_text);
    }
    m_text.Reset();
    m_buffer = nullptr;
    m_length = m_capacity = 0;
    return out;
}
