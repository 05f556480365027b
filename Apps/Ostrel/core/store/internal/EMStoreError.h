// A refused store operation: the short English text for the caller (the
// page shows its own words for it), and the false result.
#pragma once

#include "ZString.h"

inline bool EMFail(ZString* error, const char* text) {
    if (error) *error = ZString::FromCString(text);
    return false;
}
