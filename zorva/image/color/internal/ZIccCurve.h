// Reads an ICC "curv" or "para" tag into 256 linear values.
#pragma once

#include <cstdint>

// tag: the tag's bytes, size already bounded by the profile. False when the
// curve is of another kind or fails a check (the curve is then untouched).
bool ZIccReadCurve(const uint8_t* tag, int64_t size, float* curve);
