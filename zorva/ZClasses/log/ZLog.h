// ZLog: the process-wide logger. One entry, ZLog::Write, formats a message
// and writes it as one line:
//
//   [HH:MM:SS.mmm][T:<thread id>][<level letter>][<tag>] <message> (<file>:<line>)\n
//
// (the tag's brackets are left out for an empty tag). Lines are at most
// 2047 bytes; a longer one is cut and still ends with a newline. Levels
// below the minimum (2, I) are dropped. Levels T-W go to standard output,
// E-F to standard error, coloured only when the stream is a terminal.
//
// A file sink with size rotation and an asynchronous writer thread exist
// but are off unless switched on. Logging never fails visibly, keeps errno,
// and drops calls made from inside a log write on the same thread.
//
// Shut-down closes the file and stops the writer but keeps the locks: a
// thread still running may log at any time until the process ends.
#pragma once

#include <cstdint>

#include "ZPrintf.h"

namespace ZLog {

enum Level : int32_t { kTrace = 0, kDebug = 1, kInfo = 2, kWarning = 3, kError = 4, kFatal = 5 };

constexpr int32_t kMaxLine = 2048; // bytes including the NUL
constexpr int32_t kMinLevel = kInfo;
constexpr int64_t kDefaultRotationSize = 10485760;
constexpr int32_t kDefaultKeptFiles = 5;

void Write(int32_t level, const char* tag, const char* file, int32_t line, const char* format, ...)
    ZPRINTF_CHECK(5, 6);

// Builds one line into buffer (size bytes, NUL included); returns its
// length, 0 for a null buffer or size < 1.
int32_t FormatLine(char* buffer, int32_t size, int32_t level, const char* tag, const char* file,
                   int32_t line, const char* message);
// The letter of a level, '?' for any other value.
char LevelLetter(int32_t level);

// One-time set-up of the locks; safe from any thread, also run on first use.
void Init();
// Stops the writer and closes the file; the locks stay.
void Shutdown();

// File sink: appends to path (created 0600), rotating when rotationSize
// bytes have been written (0: never) and keeping keptFiles files: path,
// path.1 ... path.(keptFiles - 1).
bool OpenFile(const char* path, int64_t rotationSize, int32_t keptFiles);
void CloseFile();
// Whether console output is on (default) .
void SetConsole(bool on);

// Asynchronous mode: levels T-W are queued in a ring of `capacity` lines
// and written by a writer thread; E-F are written at once after the queue
// has drained, so they never overtake earlier lines.
bool StartWriter(int32_t capacity);
// Writes out what is queued, then stops and joins the writer.
void StopWriter();
// Waits until the writer has written what was queued before the call.
void WaitWriter();

} // namespace ZLog

#define ZLOG(level, tag, ...) ZLog::Write((level), (tag), __FILE__, __LINE__, __VA_ARGS__)
