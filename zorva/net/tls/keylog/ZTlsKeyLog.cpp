/*
 * Formats handshake secrets as text lines and appends them to a log file, with the on/off choice
 * cached in static state. Both public entry points take gLock and go through DecideLocked, which
 * reads the environment on first use and then answers from gMode and gPath. Write builds its line
 * on the stack before it locks, so the lock covers just the decision and the file append.
 */
#include "ZTlsKeyLog.h"

#include "ZMutex.h"
#include "ZNetStartTable.h"
#include "ZSecureZero.h"
#include "ZSysEnv.h"
#include "ZSysFile.h"
#include "ZTlsKeyLogSeam.h"

#include <cstring>

namespace {

enum : uint8_t { kUndecided = 0, kOn = 1, kOff = 2 };

constinit ZMutex gLock{};
constinit uint8_t gMode = kUndecided;
// ZSysGetEnv keeps its values for the life of the process.
constinit const char* gPath = nullptr;

// Has to run before the first ZMutexLock on gLock; the start row below sees to that.
void BuildLock() {
    gLock.Init();
}

void ForgetPath() {
    gMode = kUndecided;
    gPath = nullptr;
}

// No exit steps: a job thread that was not joined may still log a line.
constexpr ZNetStartRow kRows[] = {
    {kZStartKeyLogLock, "TLS key-log lock", BuildLock, nullptr},
    {kZStartKeyLogPath, "TLS key-log path", ForgetPath, nullptr},
};

// Runs as a load-time constructor, so the lock is set up before main starts.
__attribute__((constructor(ZORVA_START_PRIORITY_KEYLOG))) void StartKeyLogRows() {
    ZNetStartTable::Run(kRows, int32_t(sizeof kRows / sizeof kRows[0]));
}

// Under the lock.
bool DecideLocked() {
    if (gMode == kUndecided) {
        const char* path = ZSysGetEnv("SSLKEYLOGFILE");
        // An empty value counts as unset, so kOn implies a non-null gPath.
        gPath = path && path[0] ? path : nullptr;
        gMode = gPath ? kOn : kOff;
    }
    return gMode == kOn;
}

// Writes two lowercase digits per byte, high nibble first, so 0xA7 becomes "a7". No terminator is
// added; out needs 2 * count bytes.
int32_t PutHex(char* out, const uint8_t* bytes, int32_t count) {
    static const char kDigits[] = "0123456789abcdef";
    for (int32_t i = 0; i < count; i++) {
        out[2 * i] = kDigits[bytes[i] >> 4];
        out[2 * i + 1] = kDigits[bytes[i] & 15];
    }
    return 2 * count;
}

bool AppendLocked(const char* line, int32_t length) {
    int32_t fd = ZSysOpenMode(gPath, kZSysOpenWrite | kZSysOpenCreate | kZSysOpenAppend, 0600);
    if (fd < 0) return false;
    bool whole = ZSysWrite(fd, line, length) == length;
    ZSysClose(fd);
    return whole;
}

} // namespace

void ZTlsKeyLogForgetDecision() {
    ZMutexLock hold(&gLock);
    ForgetPath();
}

bool ZTlsKeyLog::IsEnabled() {
    ZMutexLock hold(&gLock);
    return DecideLocked();
}

bool ZTlsKeyLog::Write(const char* label, const uint8_t clientRandom[32], const uint8_t* secret,
                       int32_t length) {
    if (!label || !clientRandom || !secret || length < 1 || length > 64) return false;
    char line[256];
    // Bounded scan: a label with no terminator in its first 256 bytes gives 256 and fails the size
    // test below.
    int32_t labelLength = int32_t(strnlen(label, sizeof line));
    // Label, space, 64 hex digits, space, secret in hex, newline. A 13-character label with a
    // 48-byte secret takes 13+1+64+1+96+1 = 176; with a 64-byte secret the label may have at most
    // 61 characters.
    int32_t total = labelLength + 1 + 64 + 1 + 2 * length + 1;
    if (total > int32_t(sizeof line)) return false;
    memcpy(line, label, size_t(labelLength));
    int32_t at = labelLength;
    line[at++] = ' ';
    at += PutHex(line + at, clientRandom, 32);
    line[at++] = ' ';
    at += PutHex(line + at, secret, length);
    line[at++] = '\n';

    bool written = false;
    {
        ZMutexLock hold(&gLock);
        // The && keeps AppendLocked from running with a null gPath when logging is off.
        written = DecideLocked() && AppendLocked(line, at);
    }
    // The buffer holds the secret in hex, so it is wiped whether or not the write worked.
    ZSecureZero(line, sizeof line);
    return written;
}
