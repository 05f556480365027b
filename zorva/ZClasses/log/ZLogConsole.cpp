// Console output of log lines: T-W to standard output, E-F to standard
// error, with ANSI colours when the stream is a terminal.
#include "ZLog.h"

#include "ZLogState.h"
#include "ZSysFile.h"

#include <cstring>

namespace {

// Grey, cyan, white, yellow, red, bright red on grey.
const char* const kColours[] = {"\x1b[90m", "\x1b[36m", "\x1b[37m",
                                "\x1b[93m", "\x1b[91m", "\x1b[91;100m"};
constexpr char kReset[] = "\x1b[0m";

} // namespace

void ZLog::WriteConsole(int32_t level, const char* line, int32_t length) {
    if (length <= 0) return;
    int32_t fd = level >= kError ? ZSysStderr() : ZSysStdout();
    // The stream may be redirected at any time; asking costs one call.
    if (level < 0 || level > kFatal || !ZSysIsTerminal(fd)) {
        ZSysWrite(fd, line, length);
        return;
    }
    // One write per line, the colour reset before the newline so the
    // background does not run on into the next line.
    char out[kMaxLine + 32];
    size_t colourLen = strlen(kColours[level]);
    int32_t body = line[length - 1] == '\n' ? length - 1 : length;
    size_t n = 0;
    memcpy(out, kColours[level], colourLen);
    n += colourLen;
    memcpy(out + n, line, size_t(body));
    n += size_t(body);
    memcpy(out + n, kReset, sizeof kReset - 1);
    n += sizeof kReset - 1;
    out[n++] = '\n';
    ZSysWrite(fd, out, int64_t(n));
}
