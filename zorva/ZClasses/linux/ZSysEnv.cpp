/*
 * Reads environment variables and hands out pointers that stay valid when the environment changes
 * later. Each distinct pair of name and value is copied once into a list under gEnvLock: reading
 * an unchanged variable gives the same pointer again, while a new value adds an entry beside the
 * old one.
 */
#include "ZSysEnv.h"
#include "ZSysForkLock.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pthread.h>

namespace {

constexpr size_t kMaxNameBytes = 255;

struct EnvEntry {
    EnvEntry* next;
    char* name;
    char* value;
};

// Entries are never freed: callers keep the returned pointers.
pthread_mutex_t gEnvLock = PTHREAD_MUTEX_INITIALIZER;
// Read and changed only with gEnvLock held.
EnvEntry* gEnvHead = nullptr;

// A fork child must not inherit the lock held by a thread it does not have.
__attribute__((constructor(101))) void RegisterForkHandlers() {
    ZSysForkLock<&gEnvLock>::Register();
}

bool ValidName(const char* name) {
    if (!name || !*name) return false;
    // Stops after 256 bytes, enough to tell that a name is too long.
    size_t n = strnlen(name, kMaxNameBytes + 1);
    return n <= kMaxNameBytes && !memchr(name, '=', n);
}

const char* Find(const char* name, const char* value) {
    for (EnvEntry* e = gEnvHead; e; e = e->next)
        if (strcmp(e->name, name) == 0 && strcmp(e->value, value) == 0) return e->value;
    return nullptr;
}

// Takes value over; null (value freed) when memory fails.
const char* Add(const char* name, char* value) {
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

// Takes over value: it is freed when an equal entry exists, otherwise the list keeps it.
const char* Cached(const char* name, char* value) {
    pthread_mutex_lock(&gEnvLock);
    const char* result = Find(name, value);
    if (result) {
        free(value);
    } else {
        result = Add(name, value);
    }
    pthread_mutex_unlock(&gEnvLock);
    return result;
}

} // namespace

char* ZSysGetEnvAlloc(const char* name) {
    if (!ValidName(name)) return nullptr;
    const char* v = getenv(name);
    // The copy belongs to the caller, who must free it.
    return v ? strdup(v) : nullptr;
}

const char* ZSysGetEnv(const char* name) {
    // The lookup and the allocations may change errno, so callers get their own value back.
    int savedErrno = errno;
    const char* result = nullptr;
    if (char* value = ZSysGetEnvAlloc(name)) result = Cached(name, value);
    errno = savedErrno;
    return result;
}

bool ZSysLocaleName(char* buffer, int32_t size) {
    // The fallback "en" needs three bytes with its NUL.
    if (!buffer || size <= 2) return false;
    const char* raw = nullptr;
    static const char* const kVariables[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    for (const char* var : kVariables) {
        raw = ZSysGetEnv(var);
        // A variable that is set but empty does not stop the search.
        if (raw && *raw) break;
    }
    // "zh_CN.UTF-8@euro" -> "zh-CN".
    int32_t n = 0;
    // A long name is cut to leave room for the NUL: size 4 turns "zh_CN" into "zh-".
    for (const char* p = raw; p && *p && *p != '.' && *p != '@' && n < size - 1; ++p)
        buffer[n++] = char((*p == '_' ? '-' : *p) & 0x7f);
    buffer[n] = 0;
    // "C" and "POSIX" name no language.
    if (n == 0 || strcmp(buffer, "C") == 0 || strcmp(buffer, "POSIX") == 0) {
        memcpy(buffer, "en", 3);
        // False still leaves a usable "en" in the buffer.
        return false;
    }
    return true;
}
