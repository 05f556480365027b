// Product strings and byte buffers as standard strings, for comparing them
// with expected text.
#pragma once

#include <cstddef>
#include <string>

#include "ZBytes.h"
#include "ZString.h"

namespace ztest {

inline std::string Str(const ZString& s) {
    return std::string(s.CStr(), size_t(s.Length()));
}

inline std::string Str(const ZBytes& b) {
    return std::string(reinterpret_cast<const char*>(b.Data()), size_t(b.Size()));
}

} // namespace ztest
