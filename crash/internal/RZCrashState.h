// RZCrashState: everything the reporter needs at crash time, in one static
// record with no heap part.
#pragma once

#include "RZCrash.h"

#include <atomic>
#include <cstdint>

constexpr int32_t kRZCrashRingSize = 32;
constexpr int32_t kRZCrashMaxFrames = 48;
constexpr int32_t kRZCrashPathBytes = 512;
constexpr int32_t kRZCrashReportBytes = 16384;

// One breadcrumb, 400 bytes. A writer claims the slot by setting sequence
// to 0 and publishes it by writing its number last; every field is an
// atomic word so that a report reading the ring while threads record is
// well-defined (a slot whose sequence changed under the reader is skipped).
struct RZCrashBreadcrumb {
    // Texts, NUL-terminated, in 8-byte words: category 24 bytes, summary
    // 128, text 64, detail 160.
    enum Word : int32_t {
        kCategory = 0,
        kSummary = 3,
        kText = 19,
        kDetail = 27,
        kWords = 47,
    };
    static constexpr int32_t kCategoryBytes = 24, kSummaryBytes = 128, kTextBytes = 64,
                             kDetailBytes = 160;

    std::atomic<int32_t> sequence{}; // 0 while written; else its 1-based number
    std::atomic<uint32_t> thread{};
    std::atomic<int64_t> elapsedMs{}; // since Install; 0 when the clock reads earlier
    std::atomic<int64_t> timeMs{};    // monotonic
    std::atomic<uint64_t> texts[kWords]{};
};
static_assert(sizeof(RZCrashBreadcrumb) == 400);

// A consistent copy of one ring entry, for the report.
struct RZCrashBreadcrumbCopy {
    int32_t sequence;
    uint32_t thread;
    int64_t elapsedMs;
    char category[RZCrashBreadcrumb::kCategoryBytes];
    char text[RZCrashBreadcrumb::kTextBytes];
    char detail[RZCrashBreadcrumb::kDetailBytes];
};

// Wall clock and identity at the time of a report.
struct RZCrashMoment {
    int64_t unixSeconds;
    int64_t utcOffsetSeconds;
    uint32_t pid;
    uint32_t tid;
};
using RZCrashMomentSource = void (*)(RZCrashMoment* out);

struct RZCrashState {
    // Set by Install.
    char appName[64] = "BrenlowApp";
    char crashFolder[kRZCrashPathBytes]{}; // "" when the path did not fit
    char latestPath[kRZCrashPathBytes]{};
    char diagnosticPath[kRZCrashPathBytes]{};
    uint64_t startMs{};
    int64_t utcOffsetSeconds{}; // local time = UTC + this, taken at Install
    std::atomic<int32_t> installed{};

    // Crash handling.
    std::atomic<int32_t> reportTaken{}; // 0 -> 1 by the one thread that reports
    std::atomic<int32_t> reportDone{};  // 1 once that report is written

    // Breadcrumbs.
    std::atomic<int32_t> breadcrumbCount{}; // ever recorded
    RZCrashBreadcrumb ring[kRZCrashRingSize]{};

    // The report writer's buffers.
    char report[kRZCrashReportBytes]{};
    int32_t reportLength{};
    char logName[kRZCrashPathBytes]{};
    void* walked[kRZCrashMaxFrames]{};
    void* captured[kRZCrashMaxFrames]{};
    RZCrashContext contextCopy{};
    char moduleName[128]{};
    RZCrashMomentSource momentSource{}; // null: the real clock and ids
};

extern RZCrashState gRZCrash;

// Copies ring entry number (1-based) when it is complete and still holds
// that entry; false otherwise.
bool RZCrashReadBreadcrumb(int32_t number, RZCrashBreadcrumbCopy* out);
