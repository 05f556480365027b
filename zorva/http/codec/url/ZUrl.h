// URI references (RFC 3986): splitting into the five components, removing
// dot segments, resolving against a base and recomposing. Pure text work:
// no percent-decoding, no normalisation of case or host.
#pragma once

#include "ZString.h"

#include <cstdint>

struct ZUrlParts {
    ZString scheme;    // without ":"; empty when absent
    ZString authority; // without the leading "//"
    ZString path;
    ZString query;    // without "?"
    ZString fragment; // without "#"
    uint8_t hasAuthority = 0;
    uint8_t hasQuery = 0; // a present but empty query differs from none
    uint8_t hasFragment = 0;
};

namespace ZUrl {

// False only for a null text or output.
bool Split(const char* reference, ZUrlParts* out);
// The same over counted bytes (which may hold NUL).
bool SplitData(const char* reference, int32_t length, ZUrlParts* out);

// Null gives the empty string.
ZString RemoveDotSegments(const char* path);
ZString RemoveDotSegmentsData(const char* path, int32_t length);

// Strict resolution: a reference with a scheme is absolute even when the
// scheme equals the base's. A null reference gives the base, a null base the
// reference (the empty string when both are null).
ZString Resolve(const char* base, const char* reference);

ZString Compose(const ZUrlParts& parts);

} // namespace ZUrl
