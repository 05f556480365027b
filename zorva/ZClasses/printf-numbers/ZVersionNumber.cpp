#include "ZVersionNumber.h"

namespace {

// Unsigned so that an absurdly long digit run wraps instead of overflowing.
uint64_t Digits(const char** p) {
    uint64_t v = 0;
    while (**p >= '0' && **p <= '9')
        v = v * 10 + uint64_t(*(*p)++ - '0');
    return v;
}

} // namespace

int64_t ZParseVersionNumber(const char* text) {
    if (!text || !*text) return 0;
    const char* p = text;
    if (*p == 'v' || *p == 'V') p++;
    uint64_t major = Digits(&p);
    if (*p != '.') return int64_t(major * 10000);
    p++;
    uint64_t minor = Digits(&p);
    uint64_t patch = 0;
    if (*p == '.') {
        p++;
        patch = Digits(&p);
    }
    return int64_t(major * 10000 + minor * 100 + patch);
}
