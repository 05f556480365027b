#include "ZSysEnv.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

constexpr size_t kMaxNameBytes = 255;

struct EnvEntry {
    EnvEntry* next;
    char* name;
    char* value;
};

// Entries are never freed: callers keep the returned pointers.
std::mutex gEnvLock;
EnvEntry* gEnvHead = nullptr;

bool ValidName(const char* name) {
    if (!name || !*name) return false;
    size_t n = strnlen(name, kMaxNameBytes + 1);
    return n <= kMaxNameBytes && !memchr(name, '=', n);
}

const char* Cached(const char* name, char* value) {
    std::lock_guard<std::mutex> guard(gEnvLock);
    for (EnvEntry* e = gEnvHead; e; e = e->next) {
        if (strcmp(e->name, name) == 0 && strcmp(e->value, value) == 0) {
            free(value);
            return e->value;
        }
    }
    auto* e = static_cast<EnvEntry*>(malloc(sizeof(EnvEntry)));
    char* nameCopy = strdup(name);
    if (!e || !nameCopy) {
        free(e);
        free(nameCopy);
        free(value);
        return nullptr;
    }
    *e = EnvEntry{gEnvHead, nameCopy, value};
    gEnvHead = e;
    return value;
}

} // namespace

char* ZSysGetEnvAlloc(const char* name) {
    if (!ValidName(name)) return nullptr;
    const char* v = getenv(name);
    return v ? strdup(v) : nullptr;
}

const char* ZSysGetEnv(const char* name) {
    int savedErrno = errno;
    const char* result = nullptr;
    if (char* value = ZSysGetEnvAlloc(name)) result = Cached(name, value);
    errno = savedErrno;
    return result;
}

bool ZSysLocaleName(char* buffer, int32_t size) {
    if (!buffer || size <= 2) return false;
    const char* raw = nullptr;
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        raw = ZSysGetEnv(var);
        if (raw && *raw) break;
    }
    // "zh_CN.UTF-8@euro" -> "zh-CN".
    int32_t n = 0;
    for (const char* p = raw; p && *p && *p != '.' && *p != '@' && n < size - 1; ++p)
        buffer[n++] = char((*p == '_' ? '-' : *p) & 0x7f);
    buffer[n] = 0;
    // "C" and "POSIX" name no language.
    if (n == 0 || strcmp(buffer, "C") == 0 || strcmp(buffer, "POSIX") == 0) {
        memcpy(buffer, "en", 3);
        return false;
    }
    return true;
}
