// The native message on GtkMessageDialog, shown non-modally: its response
// signal carries the answer.
#include <gtk/gtk.h>

#include "ZMessageDialog.h"
#include "ZWindow.h"

namespace {

struct Open {
    GtkWidget* dialog = nullptr;
    ZMessageAnswer answer = nullptr;
    void* user = nullptr;
};

Open g_open; // UI thread only

void Forget() {
    GtkWidget* dialog = g_open.dialog;
    // Cleared before destroying, because that emits "destroy" synchronously: OnDestroyed then
    // finds no match, and no answer is sent.
    g_open = Open();
    if (dialog != nullptr) gtk_widget_destroy(dialog);
}

void OnResponse(GtkDialog* dialog, gint response, gpointer) {
    // Ignores a dialog that is no longer the current one.
    if (GTK_WIDGET(dialog) != g_open.dialog) return;
    // Copied out because Forget clears them. The answer is called last, so it may show a new
    // message without having it closed here.
    ZMessageAnswer answer = g_open.answer;
    void* user = g_open.user;
    Forget();
    // Buttons have the ids 0 to 3, while GTK's own responses, such as a closed window, are
    // negative and become -1.
    if (answer != nullptr) answer(response >= 0 ? int32_t(response) : -1, user);
}

// The owner's end takes its messages with it.
void OnDestroyed(GtkWidget* dialog, gpointer) {
    // Reached when the dialog is destroyed from outside Forget; the stale pointer must go, or a
    // later Forget would destroy it again.
    if (dialog == g_open.dialog) g_open = Open();
}

} // namespace

bool ZShowMessage(ZWindow* owner, const char* title, const char* text, const char* const* buttons,
                  int32_t buttonCount, int32_t defaultButton, ZMessageAnswer answer, void* user) {
    // Refused before Forget, so a bad call leaves an open message as it is.
    if (gdk_display_get_default() == nullptr || buttons == nullptr || buttonCount < 1 ||
        buttonCount > 4)
        return false;
    Forget();
    GtkWindow* parent = owner != nullptr && owner->IsAlive() && owner->IsVisible()
                            ? GTK_WINDOW(owner->Native())
                            : nullptr;
    GtkWidget* dialog =
        gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_WARNING,
                               GTK_BUTTONS_NONE, "%s", text != nullptr ? text : "");
    gtk_window_set_title(GTK_WINDOW(dialog), title != nullptr ? title : "");
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    for (int32_t i = 0; i < buttonCount; ++i)
        gtk_dialog_add_button(GTK_DIALOG(dialog), buttons[i] != nullptr ? buttons[i] : "", i);
    // An index out of range leaves the dialog without a default set here.
    if (defaultButton >= 0 && defaultButton < buttonCount)
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), defaultButton);
    // Recorded before the dialog is shown, since both handlers compare against it.
    g_open.dialog = dialog;
    g_open.answer = answer;
    g_open.user = user;
    g_signal_connect(dialog, "response", G_CALLBACK(OnResponse), nullptr);
    g_signal_connect(dialog, "destroy", G_CALLBACK(OnDestroyed), nullptr);
    gtk_widget_show_all(dialog);
    gtk_window_present(GTK_WINDOW(dialog));
    return true;
}

void ZCloseMessage() {
    Forget();
}

bool ZMessageOpen() {
    return g_open.dialog != nullptr;
}
