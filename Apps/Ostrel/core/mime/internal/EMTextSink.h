// Writes text straight into a ZString block: the encoders reserve their
// output once and append byte by byte without per-byte length updates. The
// block grows (by half) only when the reservation was too small. A failed
// reservation or growth makes Take give the shared empty.
#pragma once

#include <cstdint>

#include "ZString.h"

class EMTextSink {
public:
    explicit EMTextSink(int64_t reserve);

    // Room for `extra` more bytes; false once memory has failed.
    bool Ensure(int32_t extra) {
        if (m_length + int64_t(extra) <= m_capacity) return m_buffer != nullptr;
        return Grow(extra);
    }
    // Only after Ensure covered the bytes.
    void Put(char c) { m_buffer[m_length++] = c; }
    void PutData(const char* data, int32_t count);
    int32_t Length() const { return m_length; }
    char* Raw() { return m_buffer; }
    // After writing `count` bytes at Raw() + Length() (covered by Ensure).
    void Commit(int32_t count) { m_length += count; }
    // Drops the bytes written so far and keeps the room (a sink reused as a
    // fixed buffer).
    void Clear() { m_length = 0; }
    // The text; the sink is empty afterwards.
    ZString Take();

private:
    bool Grow(int32_t extra);
    ZString m_text;
    char* m_buffer = nullptr;
    int32_t m_length = 0;
    int32_t m_capacity = 0;
};
