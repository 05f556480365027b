// The CLIPBOARD selection through GtkClipboard.
#include <gtk/gtk.h>

#include "ZClipboardSystem.h"

namespace {

bool g_owned = false;

GtkClipboard* Clipboard() {
    if (gdk_display_get_default() == nullptr) return nullptr;
    return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
}

} // namespace

bool ZSysClipboardSetText(const char* text, int32_t length) {
    GtkClipboard* clipboard = Clipboard();
    if (clipboard == nullptr) return false;
    gtk_clipboard_set_text(clipboard, text, length);
    // Every target may be stored by a clipboard manager at exit.
    gtk_clipboard_set_can_store(clipboard, nullptr, 0);
    g_owned = true;
    return true;
}

void ZSysClipboardHandOver() {
    GtkClipboard* clipboard = Clipboard();
    if (clipboard == nullptr || !g_owned) return;
    gtk_clipboard_store(clipboard);
}
