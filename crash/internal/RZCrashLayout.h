// The report's text, composed piece by piece into a writer. Every line ends
// with a line feed; hexadecimal numbers are upper-case after "0x".
#pragma once

#include "RZCrashState.h"
#include "RZCrashText.h"

// First piece: the banner, app, time, ids, the reason and exception lines,
// the registers and the breadcrumbs.
void RZCrashComposeHeader(RZCrashWriter& w, const RZCrashException* exception, const char* reason,
                          const RZCrashMoment& moment);
// Second piece: the faulting module and one module + offset line per frame.
void RZCrashComposeStack(RZCrashWriter& w, const RZCrashException* exception, void* const* frames,
                         int32_t count);
// "crash-YYYYMMDD-HHMMSS-pid" after the folder and "/"; false when the
// whole name (with ".log") does not fit the buffer.
bool RZCrashComposeLogName(char* buffer, int32_t size, const char* folder,
                           const RZCrashMoment& moment);
