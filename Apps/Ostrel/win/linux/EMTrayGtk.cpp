// The tray icon on GtkStatusIcon (the system tray protocol); its menu
// carries the fixed Chinese item texts.
#include <gtk/gtk.h>

#include "EMTray.h"

namespace {

struct TrayState {
    GtkStatusIcon* icon = nullptr;
    GtkWidget* menu = nullptr;
    EMTrayActions actions = {};
};

TrayState& Tray() {
    static TrayState state;
    return state;
}

// GtkStatusIcon is deprecated in GTK 3; the guard spans the code that uses it.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

void OnActivate(GtkStatusIcon*, gpointer) {
    if (Tray().actions.activate != nullptr) Tray().actions.activate();
}

void OnItem(GtkMenuItem*, gpointer id) {
    if (Tray().actions.menu != nullptr) Tray().actions.menu(GPOINTER_TO_INT(id));
}

void OnPopup(GtkStatusIcon*, guint, guint, gpointer) {
    // With a null event GTK takes the current one for the position.
    gtk_menu_popup_at_pointer(GTK_MENU(Tray().menu), nullptr);
}

// Runs when the icon is taken and when it is dropped, so the state is queried afresh.
void OnEmbedded(GObject*, GParamSpec*, gpointer) {
    if (Tray().actions.embedded != nullptr) Tray().actions.embedded(EMTrayIsEmbedded());
}

void AddItem(GtkWidget* menu, const char* text, int id) {
    GtkWidget* item = gtk_menu_item_new_with_label(text);
    // The id travels inside the data pointer itself, so there is nothing to allocate or free.
    g_signal_connect(item, "activate", G_CALLBACK(OnItem), GINT_TO_POINTER(id));
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
}

GtkWidget* BuildMenu() {
    GtkWidget* menu = gtk_menu_new();
    AddItem(menu, "打开霁屿邮件", kEMTrayOpen);
    AddItem(menu, "写新邮件", kEMTrayCompose);
    AddItem(menu, "立即同步邮件", kEMTraySync);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
    AddItem(menu, "退出霁屿邮件", kEMTrayExit);
    // Popping up the menu doesn't show its items, so they are made visible here.
    gtk_widget_show_all(menu);
    // A new widget's reference is floating; sinking it makes it ours, and EMTrayDestroy releases
    // it.
    return g_object_ref_sink(menu);
}

} // namespace

bool EMTrayCreate(const EMTrayActions& actions) {
    TrayState& t = Tray();
    // A second call keeps the existing icon and its actions and ignores the new ones.
    if (t.icon != nullptr) return true;
    t.actions = actions;
    t.icon = gtk_status_icon_new_from_icon_name("mail-unread");
    if (t.icon == nullptr) return false;
    gtk_status_icon_set_tooltip_text(t.icon, "霁屿邮件 (Ostrel)");
    gtk_status_icon_set_title(t.icon, "霁屿邮件");
    t.menu = BuildMenu();
    g_signal_connect(t.icon, "activate", G_CALLBACK(OnActivate), nullptr);
    g_signal_connect(t.icon, "popup-menu", G_CALLBACK(OnPopup), nullptr);
    g_signal_connect(t.icon, "notify::embedded", G_CALLBACK(OnEmbedded), nullptr);
    return true;
}

bool EMTrayIsEmbedded() {
    return Tray().icon != nullptr && gtk_status_icon_is_embedded(Tray().icon);
}

void EMTrayDestroy() {
    TrayState& t = Tray();
    if (t.icon == nullptr) return;
    // The icon's three handlers were connected with null data, so this removes them all. It
    // precedes the hiding so that the teardown causes no embedded report.
    g_signal_handlers_disconnect_by_data(t.icon, nullptr);
    gtk_status_icon_set_visible(t.icon, FALSE);
    g_object_unref(t.icon);
    // Destroying takes down the items with their handlers; the unref then gives up the reference
    // from BuildMenu.
    if (t.menu != nullptr) gtk_widget_destroy(t.menu);
    if (t.menu != nullptr) g_object_unref(t.menu);
    t.icon = nullptr;
    t.menu = nullptr;
}

G_GNUC_END_IGNORE_DEPRECATIONS
