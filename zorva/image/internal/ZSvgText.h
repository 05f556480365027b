// Text helpers shared by the SVG reader's files.
#pragma once

#include <cstdint>

// One number after spaces and commas: sign, digits, fraction, then (with
// skipUnits) any letters and % after it. False, cursor unchanged, when there
// is no digit.
bool ZSvgReadNumber(const char** cursor, const char* end, float* value, bool skipUnits);
// a[0, length) equals the NUL-terminated b, ignoring ASCII case.
bool ZSvgSameIgnoringCase(const char* a, int32_t length, const char* b);
