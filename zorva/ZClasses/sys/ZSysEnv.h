// Environment and locale of the platform layer.
#pragma once

#include <cstdint>

// The value of an environment variable, or null when unset (or for a null,
// empty, over-long or malformed name). Values are cached for the life of the
// process: the pointer stays valid and may be kept; a changed value gets a
// new entry. errno is left as it was.
const char* ZSysGetEnv(const char* name);
// A malloc'd copy of the value (free with free()), or null when unset.
char* ZSysGetEnvAlloc(const char* name);

// The user's language as a tag such as "zh-CN", from LC_ALL, LC_MESSAGES
// or LANG (first one set). Up to size - 1 ASCII bytes and a NUL; true when
// non-empty. Without a usable locale the buffer holds "en" and the result
// is false; a null buffer or size <= 2 gives false and writes nothing.
bool ZSysLocaleName(char* buffer, int32_t size);
