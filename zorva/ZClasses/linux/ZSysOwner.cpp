/*
 * Tells whether an open regular file or a folder belongs to the effective user with no permission
 * bits for group or others: 0600 passes, 0640 does not.
 */
#include "ZSysOwner.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

bool Private(const struct stat& st) {
    return st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

} // namespace

bool ZSysFdPrivateToUser(int32_t fd) {
    struct stat st;
    if (fd <= 0 || fstat(fd, &st) != 0) return false;
    return S_ISREG(st.st_mode) && Private(st);
}

bool ZSysDirPrivateToUser(const char* path) {
    struct stat st;
    // lstat judges a link itself, so a link to a folder gives false.
    if (!path || lstat(path, &st) != 0) return false;
    return S_ISDIR(st.st_mode) && Private(st);
}

uint32_t ZSysUserId() {
    return uint32_t(geteuid());
}
