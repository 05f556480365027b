// The window's show, hide, iconify and maximize operations.
#include <gtk/gtk.h>

#include "ZWindow.h"

namespace {

GtkWindow* GtkOf(const ZWindow* w) {
    return w->Native() != nullptr ? GTK_WINDOW(w->Native()) : nullptr;
}

// Without a window, or before GTK has realized it and created its GDK window, no state bit is set.
// IsMinimized and IsMaximized then answer false, so ToggleMaximize maximizes.
GdkWindowState StateOf(const ZWindow* w) {
    GtkWindow* window = GtkOf(w);
    GdkWindow* gdk = window != nullptr ? gtk_widget_get_window(GTK_WIDGET(window)) : nullptr;
    return gdk != nullptr ? gdk_window_get_state(gdk) : GdkWindowState(0);
}

} // namespace

void ZWindow::Hide() {
    GtkWindow* window = GtkOf(this);
    if (window == nullptr) return;
    gtk_widget_hide(GTK_WIDGET(window));
    OnHidden();
}

void ZWindow::Minimize() {
    if (GtkWindow* window = GtkOf(this)) gtk_window_iconify(window);
}

bool ZWindow::IsMinimized() const {
    return (StateOf(this) & GDK_WINDOW_STATE_ICONIFIED) != 0;
}

bool ZWindow::IsMaximized() const {
    return (StateOf(this) & GDK_WINDOW_STATE_MAXIMIZED) != 0;
}

void ZWindow::ToggleMaximize() {
    GtkWindow* window = GtkOf(this);
    if (window == nullptr) return;
    if (IsMaximized())
        gtk_window_unmaximize(window);
    else
        gtk_window_maximize(window);
}

// Deiconify alone would not bring back a window put away by Hide, so Show runs in either case.
// Presenting comes last because it raises a window that is already shown and asks for focus.
void ZWindow::Restore() {
    GtkWindow* window = GtkOf(this);
    if (window == nullptr) return;
    if (IsMinimized()) gtk_window_deiconify(window);
    Show();
    gtk_window_present(window);
}
