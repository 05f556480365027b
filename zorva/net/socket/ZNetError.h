// ZNetError: the negative error codes of the network and file layer. 0 and
// positive values are never errors. Platform error numbers are mapped to
// them by meaning (ZNetErrorFromCode); numbers without a listed meaning
// give kZNetErrOther.
#pragma once

#include <cstdint>

using ZNetError = int32_t;

constexpr ZNetError kZNetErrOther = -1;
constexpr ZNetError kZNetErrTimedOut = -2;
constexpr ZNetError kZNetErrCancelled = -3;
constexpr ZNetError kZNetErrRefused = -4;
constexpr ZNetError kZNetErrReset = -5;
constexpr ZNetError kZNetErrAborted = -6;
constexpr ZNetError kZNetErrHostUnreachable = -7;
constexpr ZNetError kZNetErrNetUnreachable = -8;
constexpr ZNetError kZNetErrNetDown = -9;
constexpr ZNetError kZNetErrNotConnected = -10;
constexpr ZNetError kZNetErrAlreadyConnected = -11;
constexpr ZNetError kZNetErrInProgress = -12;
constexpr ZNetError kZNetErrShutDown = -13;
constexpr ZNetError kZNetErrBrokenPipe = -14;
constexpr ZNetError kZNetErrAddressInUse = -15;
constexpr ZNetError kZNetErrAddressNotAvailable = -16;
constexpr ZNetError kZNetErrFamilyNotSupported = -17;
constexpr ZNetError kZNetErrNotSocket = -18;
constexpr ZNetError kZNetErrMessageTooLong = -19;
constexpr ZNetError kZNetErrWouldBlock = -20;
constexpr ZNetError kZNetErrInterrupted = -21;
constexpr ZNetError kZNetErrInvalidArgument = -22;
constexpr ZNetError kZNetErrAccessDenied = -23;
constexpr ZNetError kZNetErrNotPermitted = -24;
constexpr ZNetError kZNetErrNotFound = -25;
constexpr ZNetError kZNetErrAlreadyExists = -26;
constexpr ZNetError kZNetErrNotDirectory = -28;
constexpr ZNetError kZNetErrDirectoryNotEmpty = -29;
constexpr ZNetError kZNetErrTooManyHandles = -30;
constexpr ZNetError kZNetErrNoMemory = -31;
constexpr ZNetError kZNetErrDiskFull = -32;
constexpr ZNetError kZNetErrWriteProtected = -33;
constexpr ZNetError kZNetErrBusy = -34;
constexpr ZNetError kZNetErrNameTooLong = -35;
constexpr ZNetError kZNetErrTooManyLinks = -36;
constexpr ZNetError kZNetErrCrossDevice = -37;
constexpr ZNetError kZNetErrIo = -39;
constexpr ZNetError kZNetErrBadHandle = -40;
constexpr ZNetError kZNetErrBufferTooSmall = -41;
constexpr ZNetError kZNetErrHostNotFound = -50;
// A TLS protocol failure after the handshake (fatal alert, unexpected message).
constexpr ZNetError kZNetErrTlsProtocol = -51;
constexpr ZNetError kZNetErrEndOfFile = -54;

// A positive platform error number (errno) mapped by meaning; 0 or a
// negative number gives kZNetErrOther.
ZNetError ZNetErrorFromCode(int32_t number);

// The last failure of this layer's socket and lookup calls on the calling
// thread, recorded at the moment of the failure (so later calls cannot
// overwrite the platform's error number first); kZNetErrOther when none.
ZNetError ZNetLastError();
