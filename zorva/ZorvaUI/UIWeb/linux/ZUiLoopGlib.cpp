/*
 * Starts GTK once, remembering a failure too, and drives GLib's default main context by hand: one
 * wait with an upper limit, or a drain of whatever is ready.
 */
#include <gtk/gtk.h>

#include "ZUiLoop.h"

bool ZUiLoopInit() {
    static int state = 0; // 0 untried, 1 ready, 2 failed
    if (state == 0) state = gtk_init_check(nullptr, nullptr) ? 1 : 2;
    return state == 1;
}

void ZUiLoopWait(int32_t maxMs) {
    GMainContext* context = g_main_context_default();
    if (!g_main_context_acquire(context)) return;
    gint priority = 0;
    g_main_context_prepare(context, &priority);
    GPollFD fds[64];
    gint timeout = 0;
    gint count = g_main_context_query(context, priority, &timeout, fds, 64);
    if (count > 64) count = 64;
    // GLib gives -1 when no source has a deadline, which becomes maxMs; a source due in 5 ms still
    // shortens a 100 ms wait.
    if (timeout < 0 || timeout > maxMs) timeout = maxMs;
    g_poll(fds, guint(count), timeout);
    g_main_context_check(context, priority, fds, count);
    g_main_context_dispatch(context);
    g_main_context_release(context);
}

void ZUiLoopRunPending() {
    while (g_main_context_pending(nullptr))
        g_main_context_iteration(nullptr, FALSE);
}
