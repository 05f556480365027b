// errno numbers mapped to ZNetError by meaning, and the per-thread record of
// the last failure.
#include "ZNetError.h"
#include "ZNetLastErrorSlot.h"

#include <cerrno>

namespace {

// One slot per thread, so a failure on one thread does not replace another's. 0 means nothing has
// been recorded yet.
thread_local ZNetError tLastError = 0;

struct ErrnoMeaning {
    int32_t number;
    ZNetError error;
};

// Searched from the top and the first match wins, so EAGAIN and EWOULDBLOCK can both be listed
// although they are the same number on Linux. Several numbers may share a meaning: ECONNRESET and
// ENETRESET both give kZNetErrReset.
constexpr ErrnoMeaning kMeanings[] = {
    {ETIMEDOUT, kZNetErrTimedOut},
    {ECANCELED, kZNetErrCancelled},
    {ECONNREFUSED, kZNetErrRefused},
    {ECONNRESET, kZNetErrReset},
    {ENETRESET, kZNetErrReset},
    {ECONNABORTED, kZNetErrAborted},
    {EHOSTUNREACH, kZNetErrHostUnreachable},
    {EHOSTDOWN, kZNetErrHostUnreachable},
    {ENETUNREACH, kZNetErrNetUnreachable},
    {ENETDOWN, kZNetErrNetDown},
    {ENOTCONN, kZNetErrNotConnected},
    {EISCONN, kZNetErrAlreadyConnected},
    {EINPROGRESS, kZNetErrInProgress},
    {EALREADY, kZNetErrInProgress},
    {ESHUTDOWN, kZNetErrShutDown},
    {EPIPE, kZNetErrBrokenPipe},
    {EADDRINUSE, kZNetErrAddressInUse},
    {EADDRNOTAVAIL, kZNetErrAddressNotAvailable},
    {EAFNOSUPPORT, kZNetErrFamilyNotSupported},
    {EPFNOSUPPORT, kZNetErrFamilyNotSupported},
    {ENOTSOCK, kZNetErrNotSocket},
    {EMSGSIZE, kZNetErrMessageTooLong},
    {EAGAIN, kZNetErrWouldBlock},
    {EWOULDBLOCK, kZNetErrWouldBlock},
    {EINTR, kZNetErrInterrupted},
    {EINVAL, kZNetErrInvalidArgument},
    {EACCES, kZNetErrAccessDenied},
    {EPERM, kZNetErrNotPermitted},
    {ENOENT, kZNetErrNotFound},
    {ENODEV, kZNetErrNotFound},
    {EEXIST, kZNetErrAlreadyExists},
    {ENOTDIR, kZNetErrNotDirectory},
    {ENOTEMPTY, kZNetErrDirectoryNotEmpty},
    {EMFILE, kZNetErrTooManyHandles},
    {ENFILE, kZNetErrTooManyHandles},
    {ENOMEM, kZNetErrNoMemory},
    {ENOBUFS, kZNetErrNoMemory},
    {ENOSPC, kZNetErrDiskFull},
    {EDQUOT, kZNetErrDiskFull},
    {EROFS, kZNetErrWriteProtected},
    {EBUSY, kZNetErrBusy},
    {ETXTBSY, kZNetErrBusy},
    {ENAMETOOLONG, kZNetErrNameTooLong},
    {ELOOP, kZNetErrTooManyLinks},
    {EXDEV, kZNetErrCrossDevice},
    {EIO, kZNetErrIo},
    {EBADF, kZNetErrBadHandle},
    {ERANGE, kZNetErrBufferTooSmall},
};

} // namespace

// A linear search of the table. Zero, negative and unlisted numbers give kZNetErrOther.
ZNetError ZNetErrorFromCode(int32_t number) {
    if (number <= 0) return kZNetErrOther;
    for (const ErrnoMeaning& m : kMeanings)
        if (m.number == number) return m.error;
    return kZNetErrOther;
}

// The value stays until the next store on the same thread. Successful socket calls do not clear
// it, so it tells something only right after a call that failed.
void ZNetSetLastError(ZNetError error) {
    tLastError = error;
}

// Only negative values count as recorded errors; the initial 0 is reported as kZNetErrOther.
ZNetError ZNetLastError() {
    return tLastError < 0 ? tLastError : kZNetErrOther;
}
