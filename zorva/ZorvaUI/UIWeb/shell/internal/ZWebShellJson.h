// Members of a parsed JSON object as the built-in update check reads them.
#pragma once

#include <cstdint>

#include "ZString.h"

struct ZJsonValue;

// The string member; empty when missing or of another type.
ZString ZWebShellJsonText(const ZJsonValue* object, const char* key);
// The first non-empty of two string members.
ZString ZWebShellJsonEither(const ZJsonValue* object, const char* key, const char* fallback);
// A number member truncated toward zero into the int64 range; 0 otherwise.
int64_t ZWebShellJsonInt(const ZJsonValue* object, const char* key);
// The text without one leading "v" or "V".
ZString ZWebShellWithoutV(const ZString& version);
