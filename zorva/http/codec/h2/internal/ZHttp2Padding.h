// PADDED frames (DATA, HEADERS, PUSH_PROMISE): the pad-length octet, then
// the content, then that many octets of padding.
#pragma once

#include "ZHttp2Frame.h"

#include <cstdint>

// Narrows *payload and *length to the content; false when the frame is too
// short for its padding. Frames without PADDED are left as they are.
inline bool ZHttp2StripPadding(uint8_t flags, const uint8_t** payload, uint32_t* length) {
    if (!(flags & kZHttp2FlagPadded)) return true;
    if (*length == 0) return false;
    uint32_t pad = (*payload)[0];
    if (pad >= *length) return false;
    *payload += 1;
    *length -= 1 + pad;
    return true;
}
