// What a session reports to its owner, one record per event. The owner
// builds one record and reuses it for every ZHttp2Session::NextEvent.
#pragma once

#include "ZBytes.h"
#include "ZHttp2Header.h"

#include <cstdint>

// A complete header block of a HEADERS frame: response, interim or trailers.
constexpr int32_t kZHttp2EventHeaders = 1;
// One DATA frame, padding removed.
constexpr int32_t kZHttp2EventData = 2;
// The stream ended: END_STREAM after our own side had finished (value 0),
// RST_STREAM received (value = its code), or a stream send window that
// overflowed (value 3).
constexpr int32_t kZHttp2EventStreamClosed = 3;
// GOAWAY received: stream id = last stream id as sent, value = error code.
constexpr int32_t kZHttp2EventGoAway = 4;
// A complete PUSH_PROMISE block: stream id = the associated stream,
// headers = the promised request, value = the promised stream id.
constexpr int32_t kZHttp2EventPushPromise = 5;

struct ZHttp2Event {
    static constexpr uint32_t kMaxHeaders = 64;

    int32_t kind = 0;
    int32_t streamId = 0;
    ZBytes data; // kind 2 only
    uint32_t headerCount = 0;
    // The first headerCount entries are valid; the flags of the rest are clear.
    ZHttp2Header headers[kMaxHeaders];
    bool endStream = false; // END_STREAM of the HEADERS or DATA frame
    int32_t value = 0;      // error code (kinds 3, 4) or promised stream id (kind 5)
};
