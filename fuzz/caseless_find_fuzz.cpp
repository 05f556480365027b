// The caseless search on arbitrary bytes: its first find must be the one a
// plain walk finds, trying every start and comparing character by
// character (cased characters by their folding, others and broken bytes as
// bytes), and nothing may be read out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ZCaseFold.h"
#include "ZCaselessFind.h"
#include "ZUtf.h"

namespace {

bool HasCase(uint32_t cp) {
    uint32_t sources[ZCaseFold::kMaxSources];
    return ZCaseFold::Simple(cp) != cp || ZCaseFold::Sources(cp, sources) > 0;
}

bool MatchesAt(const char* hay, int32_t hayLength, int32_t at, const char* needle,
               int32_t needleLength) {
    for (int32_t i = 0; i < needleLength;) {
        uint32_t cp = 0;
        int32_t n = ZUtf::DecodeStrict(needle + i, needleLength - i, &cp);
        if (n == 0 || !HasCase(cp)) { // bytes as they are
            int32_t bytes = n == 0 ? 1 : n;
            if (hayLength - at < bytes || memcmp(hay + at, needle + i, size_t(bytes)) != 0)
                return false;
            at += bytes;
            i += bytes;
            continue;
        }
        uint32_t other = 0;
        int32_t m = at < hayLength ? ZUtf::DecodeStrict(hay + at, hayLength - at, &other) : 0;
        if (m == 0 || ZCaseFold::Simple(other) != ZCaseFold::Simple(cp)) return false;
        at += m;
        i += n;
    }
    return true;
}

int32_t PlainFind(const char* hay, int32_t hayLength, const char* needle, int32_t needleLength) {
    if (needleLength == 0) return 0;
    for (int32_t at = 0; at < hayLength; at++)
        if (MatchesAt(hay, hayLength, at, needle, needleLength)) return at;
    return -1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 8192) return 0;
    int32_t needleLength = data[0] % 48;
    if (needleLength > int32_t(size) - 1) needleLength = int32_t(size) - 1;
    const char* needle = reinterpret_cast<const char*>(data + 1);
    const char* hay = needle + needleLength;
    int32_t hayLength = int32_t(size) - 1 - needleLength;
    ZCaselessNeedle prepared;
    if (!prepared.Init(needle, needleLength)) abort();
    if (prepared.FindIn(hay, hayLength) != PlainFind(hay, hayLength, needle, needleLength)) abort();
    return 0;
}
