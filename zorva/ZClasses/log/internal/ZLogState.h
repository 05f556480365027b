// The logger's process-wide state, shared by its own files only.
#pragma once

#include "ZMutex.h"

#include <atomic>
#include <cstdint>

namespace ZLog {

struct RingRecord {
    int32_t level;
    int32_t length;
    char text[kMaxLine];
};

struct State {
    std::atomic<bool> console{true};
    // File sink, under the sink mutex.
    int32_t file = -1;
    char* path = nullptr; // ZMalloc'd
    int64_t written = 0;
    int64_t rotationSize = kDefaultRotationSize;
    int32_t keptFiles = kDefaultKeptFiles;
    ZMutex sinkMutex;
    // Asynchronous mode, under the queue mutex.
    ZMutex queueMutex;
    ZCondVar progress; // the writer wrote something or stopped
    ZCondVar work;     // records queued or stop asked
    std::atomic<bool> async{false};
    bool writerPresent = false;
    bool stop = false;
    uint32_t writerId = 0;
    RingRecord* ring = nullptr;
    int32_t capacity = 0, head = 0, count = 0;
    int64_t queued = 0, done = 0;
};

State& GetState();
// Writes one line to every active sink; the caller holds the sink mutex.
void WriteSinks(int32_t level, const char* line, int32_t length);
void WriteConsole(int32_t level, const char* line, int32_t length);
// Under the sink mutex, after a file write.
void RotateFile();
bool Enqueue(int32_t level, const char* line, int32_t length);

} // namespace ZLog
