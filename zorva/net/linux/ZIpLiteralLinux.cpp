/*
 * Tries inet_pton for each family over a zeroed buffer, so IPv4 leaves 12 trailing zeros.
 */
#include "ZIpLiteral.h"

#include <arpa/inet.h>
#include <cstring>

uint8_t ZIpLiteralToBytes(const char* text, uint8_t* out) {
    memset(out, 0, 16);
    if (inet_pton(AF_INET, text, out) == 1) return 4;
    if (inet_pton(AF_INET6, text, out) == 1) return 6;
    memset(out, 0, 16);
    return 0;
}
