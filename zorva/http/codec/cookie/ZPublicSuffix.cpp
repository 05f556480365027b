// Binary search over the generated, sorted rule lists.
#include "ZPublicSuffix.h"

#include "ZPublicSuffixList.h"

#include <cstring>

namespace {

int Compare(const char* entry, const char* name, int32_t length) {
    int c = strncmp(entry, name, size_t(length));
    if (c != 0) return c;
    // With name "com" the entry "com.au" agrees on three characters but continues, so it sorts
    // after the name. An entry shorter than length has already differed at its terminator.
    return entry[length] == 0 ? 0 : 1;
}

bool Contains(const char* const* list, int32_t count, const char* name, int32_t length) {
    int32_t lo = 0, hi = count;
    while (lo < hi) {
        int32_t mid = lo + (hi - lo) / 2;
        int c = Compare(list[mid], name, length);
        if (c == 0) return true;
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return false;
}

} // namespace

bool ZPublicSuffixIsListed(const char* domain, int32_t length) {
    // Compare counts on a name without a NUL inside, as strncmp stops there.
    if (!domain || length <= 0 || memchr(domain, 0, size_t(length))) return false;
    if (Contains(kZPublicSuffixRules, kZPublicSuffixRulesCount, domain, length)) return true;
    const char* dot = static_cast<const char*>(memchr(domain, '.', size_t(length)));
    if (!dot) return false;
    // "foo.ck" leaves the base "ck", length 6 - 3 - 1 = 2; only the first label is removed, so
    // "a.b.ck" is looked up as "b.ck".
    int32_t baseLength = length - int32_t(dot - domain) - 1;
    return Contains(kZPublicSuffixWildcardBases, kZPublicSuffixWildcardBasesCount, dot + 1,
                    baseLength) &&
           !Contains(kZPublicSuffixExceptions, kZPublicSuffixExceptionsCount, domain, length);
}
