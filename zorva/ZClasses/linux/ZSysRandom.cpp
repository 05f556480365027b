#include "ZSysRandom.h"

#include <cerrno>
#include <sys/random.h>

bool ZSysRandomBytes(void* buffer, int32_t count) {
    if (!buffer || count <= 0) return false;
    auto* out = static_cast<uint8_t*>(buffer);
    int32_t done = 0;
    // Large requests may come back short or be interrupted by a signal.
    while (done < count) {
        ssize_t got = getrandom(out + done, size_t(count - done), 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += int32_t(got);
    }
    return true;
}
