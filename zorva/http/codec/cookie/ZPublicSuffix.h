// The public-suffix deny list of the cookie jar: names under which a whole
// registry sits (the Public Suffix List, ICANN and private sections).
#pragma once

#include <cstdint>

// True when the lower-case ASCII domain is a public suffix: a plain rule, or
// one label under a wildcard rule that no exception rule names.
bool ZPublicSuffixIsListed(const char* domain, int32_t length);
