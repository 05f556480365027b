// One stream slot of a session. A closed stream keeps its slot, and stays
// visible to lookups, until the slot is needed for a new stream.
#pragma once

#include <cstdint>

constexpr int32_t kZHttp2StreamIdle = 0;
constexpr int32_t kZHttp2StreamOpen = 1;
constexpr int32_t kZHttp2StreamHalfClosedLocal = 2;
constexpr int32_t kZHttp2StreamHalfClosedRemote = 3;
constexpr int32_t kZHttp2StreamClosed = 4;

struct ZHttp2Stream {
    uint32_t streamId = 0;
    int32_t state = kZHttp2StreamIdle;
    int64_t sendWindow = 65535;
    int64_t receiveWindow = 65535;
    bool inUse = false;
    // We sent RST_STREAM: frames the peer had in flight may still arrive.
    bool resetSent = false;
};
