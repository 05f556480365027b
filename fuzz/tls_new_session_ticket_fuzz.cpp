// ZTlsParseNewSessionTicket over arbitrary bodies: nonce and ticket lie
// inside the input and the ticket is not empty.
#include "ZTlsRead.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> in(data, data + size);
    ZTlsNewSessionTicket t{};
    const uint8_t* end = in.data() + in.size();
    if (ZTlsParseNewSessionTicket(in.data(), int32_t(in.size()), &t) &&
        (t.ticketLength < 1 || t.ticket + t.ticketLength > end || t.nonce + t.nonceLength > end))
        abort();
    return 0;
}
