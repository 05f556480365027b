// The file dialogs on GtkFileChooserDialog, run modally with gtk_dialog_run
// (its nested loop keeps the page's requests flowing).
#include <gtk/gtk.h>

#include "ZFileDialogSystem.h"
#include "ZWindow.h"

namespace {

GtkWidget* g_open = nullptr; // the dialog in gtk_dialog_run, UI thread only

// The chooser may have a question of its own open ("replace the file?"),
// running in a loop inside the chooser's: both are answered, or the
// chooser's loop would wait for the inner one's user.
gboolean CancelOnUiThread(gpointer) {
    // A cancel from another thread can arrive after the dialog has closed; there is nothing left
    // to answer then.
    if (g_open == nullptr) return G_SOURCE_REMOVE;
    GList* windows = gtk_window_list_toplevels();
    for (GList* at = windows; at != nullptr; at = at->next) {
        GtkWindow* window = GTK_WINDOW(at->data);
        // Only dialogs transient for the chooser are its questions; the program's other dialogs
        // stay open.
        if (GTK_IS_DIALOG(window) && gtk_window_get_transient_for(window) == GTK_WINDOW(g_open))
            gtk_dialog_response(GTK_DIALOG(window), GTK_RESPONSE_CANCEL);
    }
    // Frees the list alone; the windows belong to GTK.
    g_list_free(windows);
    // Makes gtk_dialog_run return a response other than accept, so ZSysRunFileDialog answers with
    // an empty path.
    gtk_dialog_response(GTK_DIALOG(g_open), GTK_RESPONSE_CANCEL);
    return G_SOURCE_REMOVE;
}

GtkFileChooserAction ActionOf(int32_t kind) {
    if (kind == kZDialogSave) return GTK_FILE_CHOOSER_ACTION_SAVE;
    if (kind == kZDialogFolder) return GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
    return GTK_FILE_CHOOSER_ACTION_OPEN;
}

// Keep in step with ActionOf, as both treat an unknown kind as open. The underscore marks the
// letter used as keyboard mnemonic.
const char* AcceptLabel(int32_t kind) {
    if (kind == kZDialogSave) return "_Save";
    if (kind == kZDialogFolder) return "_Select";
    return "_Open";
}

void AddFilters(GtkFileChooser* chooser, const ZFileDialogRequest& request) {
    for (int32_t i = 0; i < request.filterCount; ++i) {
        const ZDialogFilterEntry& entry = request.filters[i];
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, entry.name.CStr());
        for (int32_t p = 0; p < entry.patternCount; ++p)
            gtk_file_filter_add_pattern(filter, entry.patterns[p].CStr());
        gtk_file_chooser_add_filter(chooser, filter); // takes the floating reference
    }
}

} // namespace

ZString ZSysRunFileDialog(const ZFileDialogRequest& request) {
    ZString path;
    // GTK cannot make a window without a display; the caller sees the same empty path as for a
    // cancel.
    if (gdk_display_get_default() == nullptr) return path;
    // Native is asked only of a living owner; otherwise the chooser has no parent.
    GtkWindow* parent = request.owner != nullptr && request.owner->IsAlive()
                            ? GTK_WINDOW(request.owner->Native())
                            : nullptr;
    const char* title = request.title.Length() > 0 ? request.title.CStr() : nullptr;
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        title, parent, ActionOf(request.kind), "_Cancel", GTK_RESPONSE_CANCEL,
        AcceptLabel(request.kind), GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    // Limits the choice to local files, which gtk_file_chooser_get_filename can express as a path.
    gtk_file_chooser_set_local_only(chooser, TRUE);
    if (request.kind == kZDialogSave) {
        // The confirmation is a second dialog above this one, the case that CancelOnUiThread looks
        // for.
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        if (request.defaultName.Length() > 0)
            gtk_file_chooser_set_current_name(chooser, request.defaultName.CStr());
    }
    if (request.kind != kZDialogFolder) AddFilters(chooser, request);
    // Set only while the dialog runs and cleared before it is destroyed, so a late cancel cannot
    // reach a dead widget.
    g_open = dialog;
    gint response = gtk_dialog_run(GTK_DIALOG(dialog));
    g_open = nullptr;
    if (response == GTK_RESPONSE_ACCEPT) {
        // Must be read before the dialog is destroyed. The string is ours to free, and its bytes
        // are in the file system's encoding, which is why Run checks for UTF-8.
        char* name = gtk_file_chooser_get_filename(chooser);
        if (name != nullptr) {
            path = ZString::FromCString(name);
            g_free(name);
        }
    }
    gtk_widget_destroy(dialog);
    return path;
}

// Runs the callback at once when the caller owns the default main context, else queues it there,
// so GTK is touched only by the UI thread.
void ZSysCancelFileDialog() {
    g_main_context_invoke(nullptr, CancelOnUiThread, nullptr);
}
