// The filter list of the file dialogs. The caller's filter text is UTF-8
// parts separated by NUL bytes inside one ZString (its byte length counts),
// in pairs: a display name, then patterns separated by ";" ("*.eml").
// ZBuildDialogFilter lays it out as the system's UTF-16 list (each part
// terminated, one more terminator at the end); ZReadDialogFilter reads such
// a list back into entries for the chooser.
#pragma once

#include <cstdint>

#include "ZString.h"

constexpr int32_t kZDialogFilterUnits = 512;
constexpr int32_t kZDialogMaxFilters = 16;
constexpr int32_t kZDialogMaxPatterns = 16;

// Capacity 7 or less: an empty string only. An empty text gives the
// default list "All Files", "*.*". A part that does not fit, keeping two
// units free, is written empty (which ends the list for a reader).
void ZBuildDialogFilter(const ZString& filter, uint16_t* buffer, int32_t capacity);

struct ZDialogFilterEntry {
    ZString name;
    ZString patterns[kZDialogMaxPatterns];
    int32_t patternCount = 0;
};

// Name/patterns pairs up to the first empty part (at most `max`); a name
// without patterns is dropped. Patterns are split at ";" and trimmed,
// empty ones dropped and "*.*" read as "*", since file names on this
// system need no dot. Returns the entries filled.
int32_t ZReadDialogFilter(const uint16_t* list, int32_t capacity, ZDialogFilterEntry* out,
                          int32_t max);
