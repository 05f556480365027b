#include <atomic>
#include <csignal>
#include <glib-unix.h>

#include "ZFileDialogs.h"
#include "ZWebShellSignals.h"

namespace {

std::atomic<bool> g_quitRequested{false};

// An open file dialog runs its own loop: it must end for the pump to see
// the request.
gboolean OnQuitSignal(gpointer) {
    g_quitRequested.store(true);
    ZCancelFileDialog();
    return G_SOURCE_CONTINUE;
}

} // namespace

void ZWebShellInstallQuitSignals() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    g_unix_signal_add(SIGTERM, OnQuitSignal, nullptr);
    g_unix_signal_add(SIGINT, OnQuitSignal, nullptr);
}

void ZWebShellRaiseQuitSignal() {
    g_quitRequested.store(true);
    ZCancelFileDialog();
    g_main_context_wakeup(nullptr);
}

bool ZWebShellTakeQuitSignal() {
    return g_quitRequested.exchange(false);
}
