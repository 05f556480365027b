// EMBridge: the application side of the page's command channel. It binds
// the page commands on the web view, keeps the process-wide bridge state
// (the host, the launch actions waiting for the page, the four job slots,
// the deferred file dialog and the authorised attachment paths) and, once
// per main-loop turn, pumps: raises the launch event, answers at most one
// finished job, or runs a deferred dialog. Everything here runs on the UI
// thread, the only thread that touches the mail store.
#pragma once

#include <cstdint>

#include "ZString.h"

class ZWebView;
class EMHost;
struct EMJob;

namespace EMBridge {

constexpr int32_t kMaxLaunchActions = 16;
constexpr int32_t kMaxAuthorizedPaths = 64;
enum Slot : int32_t {
    kTestSlot = 0,
    kSyncSlot = 1,
    kSendSlot = 2,
    kUpdateSlot = 3,
    kSlotCount = 4
};

// Called twice at start: without the view (opens the store, installs the
// i18n dictionary and the language), then with it (binds the commands).
void Attach(ZWebView* view, EMHost* host);
EMHost* Host();

// Queues a launch text (a mailto: link, an .eml path, a tray command) for
// the page; null, empty or a 17th text are dropped.
void QueueLaunchAction(const char* text);
// Takes the oldest launch text and clears the pending flag; false when
// none waits.
bool PopLaunchAction(ZString& out);
int32_t LaunchActionCount();

// Once per main-loop turn; true when it answered a job or ran a dialog.
bool Pump(ZWebView* view, bool webReady);

// A flag push whose request waits for its result (at most
// kMaxAnsweredPushes at once): taken with its reference, answered by the
// pump when done. False (nothing taken) when all places are in use.
constexpr int32_t kMaxAnsweredPushes = 16;
bool HoldAnsweredPush(EMJob* job);

// The job of a slot (null when empty); putting one in displaces the
// slot's job and takes the caller's reference.
EMJob* SlotJob(int32_t slot);
void SetSlotJob(int32_t slot, EMJob* job);
// Empties the slot: a running job has its own kind's token cancelled and
// is left to its thread; its request ends with "EDROPPED".
void DisplaceSlot(int32_t slot);

// Remembers a file path the page may attach: empty and known paths are
// ignored; with kMaxAuthorizedPaths kept the oldest goes.
void AuthorizeAttachmentPath(const char* path);
bool IsAuthorizedAttachmentPath(const char* path);
int32_t AuthorizedPathCount();

// Cancels the jobs of every kind, drops every request still waiting
// ("EDROPPED"), waits at most kShutdownWaitMs in all for the job threads
// to end, forgets the dialog and the paths, hands the clipboard to the
// desktop's clipboard manager, and closes the store. A thread still running
// keeps its own job record, which needs nothing closed here.
constexpr int32_t kShutdownWaitMs = 2000;
void Shutdown();

} // namespace EMBridge
