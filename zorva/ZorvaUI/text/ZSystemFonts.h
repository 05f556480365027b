// An engine over the system's fonts: DejaVu Sans as the primary font and
// Noto Color Emoji as a fallback, mapped into the process-wide font list
// (each file once). No font configuration service is asked.
#pragma once

#include "ZGlyphEngine.h"

// False when the primary font cannot be mapped or opened; a missing
// fallback only leaves emoji to the primary font.
bool ZGlyphEngineCreateSystem(ZGlyphEngine* engine, float pixelSize, float deviceScale);
