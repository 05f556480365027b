// The process-wide breadcrumb hook. Code that wants its recent actions in a
// crash report (the page-command dispatcher, say) emits a breadcrumb here;
// the crash reporter installs itself as the sink. Without a sink a
// breadcrumb goes nowhere.
//
// All three texts are NUL-terminated UTF-8; any may be null. The sink is
// called on the emitting thread and must not keep the pointers.
#pragma once

using ZBreadcrumbSink = void (*)(const char* category, const char* text, const char* detail);

// Replaces the sink atomically; null removes it. Safe from any thread.
void ZSetBreadcrumbSink(ZBreadcrumbSink sink);
// Calls the current sink, if any.
void ZEmitBreadcrumb(const char* category, const char* text, const char* detail);
