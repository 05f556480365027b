// Reading an HTTP proxy's answer to CONNECT: where its header ends and the
// status code its status line carries. Both look only at the given bytes.
#pragma once

#include <cstdint>

namespace EMProtocol {

// Offset just past the first "\r\n\r\n", or -1 while there is none.
int32_t ConnectReplyHeaderEnd(const uint8_t* bytes, int32_t length);

// The status code of a status line "HTTP/" version SP three digits, then
// SP, CR or the end; -1 for anything else. Only the status line counts: a
// " 200" in a later header line never makes a tunnel.
int32_t ConnectReplyStatus(const uint8_t* bytes, int32_t length);

} // namespace EMProtocol
