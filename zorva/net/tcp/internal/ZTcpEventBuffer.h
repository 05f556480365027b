// The receive buffer of readable events: one zeroed 256 KiB buffer per
// thread, reused by every event; an event that finds it in use (a nested
// loop run inside a callback) gets a buffer of its own.
#pragma once

#include <cstdint>

class ZTcpEventBuffer {
public:
    ZTcpEventBuffer();
    ~ZTcpEventBuffer();
    ZTcpEventBuffer(const ZTcpEventBuffer&) = delete;
    ZTcpEventBuffer& operator=(const ZTcpEventBuffer&) = delete;

    // Null without memory.
    uint8_t* Data() const { return m_data; }

private:
    uint8_t* m_data;
    bool m_own;
};
