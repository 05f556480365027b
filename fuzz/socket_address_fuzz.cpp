// Any text as an IP literal: never reads past the terminator, gives kind
// 0, 4 or 6, and whatever parses prints back (inet_ntop) to a text that
// parses to the same address.
#include "ZSocketAddress.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.c_str(); // up to the first NUL, as callers pass it
    ZSocketAddress a;
    ZSocketAddress::Parse(&a, text.c_str(), 443);
    if (a.kind == 0) {
        for (uint8_t b : a.address)
            if (b) abort();
        if (a.port != 0) abort();
        return 0;
    }
    if ((a.kind != 4 && a.kind != 6) || a.port != 443) abort();
    char printed[INET6_ADDRSTRLEN];
    if (!inet_ntop(a.kind == 4 ? AF_INET : AF_INET6, a.address, printed, sizeof printed)) abort();
    ZSocketAddress b;
    ZSocketAddress::Parse(&b, printed, 1);
    if (!ZSocketAddress::Equal(a, b)) abort();
    std::string bracketed = "[" + std::string(printed) + "]";
    ZSocketAddress::Parse(&b, bracketed.c_str(), 1);
    if (!ZSocketAddress::Equal(a, b)) abort();
    return 0;
}
