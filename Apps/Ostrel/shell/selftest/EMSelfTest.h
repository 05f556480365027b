// The "--selftest" run: a fresh workspace as the data root, the store,
// format and protocol checks in order, one "[PASS] " or "[FAIL] " line per
// check and a summary, the report saved (when a path is given) and logged,
// the workspace removed. Returns the number of failed checks, 1 when no
// workspace could be made.
#pragma once

#include <cstdint>

#include "ZString.h"

namespace EMBridge {

int RunSelfTest(const char* reportPath);

} // namespace EMBridge

struct EMSelfTestCheck {
    const char* text;
    bool (*run)(const ZString& workspace);
};

// The checks in their order.
const EMSelfTestCheck* EMSelfTestChecks(int32_t* count);
