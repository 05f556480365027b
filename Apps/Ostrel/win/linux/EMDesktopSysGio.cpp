// Opening URIs, resolving paths, the file manager and notifications
// through GIO and the session bus.
#include <climits>
#include <cstdlib>
#include <gio/gio.h>
#include <sys/stat.h>

#include "EMDesktopSys.h"

namespace {

// Shared by the notification calls and the signal handler. lastId is the number the server gave
// the latest notification, 0 before the first reply; clicks on older ones are ignored.
struct NotifyState {
    GDBusConnection* bus = nullptr;
    guint signal = 0;
    uint32_t lastId = 0;
    void (*onDefault)() = nullptr;
};

NotifyState& Notify() {
    static NotifyState state;
    return state;
}

GDBusConnection* SessionBus() {
    NotifyState& n = Notify();
    // A failed connection leaves bus null, so the next call tries again; a successful one is kept
    // for later calls.
    if (n.bus == nullptr) n.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    return n.bus;
}

void OnActionInvoked(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                     GVariant* parameters, gpointer) {
    guint32 id = 0;
    const gchar* action = nullptr;
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) return;
    // "&s" borrows the string from parameters, so action is not freed and must not outlive them.
    g_variant_get(parameters, "(u&s)", &id, &action);
    NotifyState& n = Notify();
    // The signal can concern other programs' notifications too, so the id has to match ours.
    if (id != 0 && id == n.lastId && g_strcmp0(action, "default") == 0 && n.onDefault != nullptr)
        n.onDefault();
}

void OnNotified(GObject* source, GAsyncResult* result, gpointer) {
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
    // On failure lastId keeps its former value.
    if (reply == nullptr) return;
    g_variant_get(reply, "(u)", &Notify().lastId);
    g_variant_unref(reply);
}

} // namespace

bool EMSysOpenUri(const char* uri) {
    return g_app_info_launch_default_for_uri(uri, nullptr, nullptr) != FALSE;
}

bool EMSysRealPath(const char* path, ZString& out) {
    char buffer[PATH_MAX];
    if (realpath(path, buffer) == nullptr) return false;
    out = ZString::FromCString(buffer);
    return true;
}

bool EMSysIsDir(const char* path) {
    struct stat info;
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

bool EMSysShowItem(const char* fileUri) {
    GDBusConnection* bus = SessionBus();
    if (bus == nullptr) return false;
    const gchar* uris[] = {fileUri, nullptr};
    // This blocks the caller for up to 2000 ms. An error, such as no file manager on the bus,
    // gives null and so false, which makes RevealPath open the folder instead.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    if (reply == nullptr) return false;
    g_variant_unref(reply);
    return true;
}

bool EMSysNotify(const char* title, const char* text, void (*onDefault)()) {
    GDBusConnection* bus = SessionBus();
    if (bus == nullptr) return false;
    NotifyState& n = Notify();
    n.onDefault = onDefault;
    // One subscription serves all notifications; repeating it would run the handler several times
    // per click.
    if (n.signal == 0) {
        n.signal = g_dbus_connection_signal_subscribe(
            bus, "org.freedesktop.Notifications", "org.freedesktop.Notifications", "ActionInvoked",
            "/org/freedesktop/Notifications", nullptr, G_DBUS_SIGNAL_FLAGS_NONE, OnActionInvoked,
            nullptr, nullptr);
    }
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    // Actions go in pairs of key and label; OnActionInvoked looks for this key.
    g_variant_builder_add(&actions, "s", "default");
    g_variant_builder_add(&actions, "s", "打开霁屿邮件");
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string("ostrel"));
    // The call is asynchronous: the true below means that the request was issued, not that
    // anything was shown. g_variant_new consumes both builders, 0 asks for a new notification
    // instead of replacing one, and -1 leaves the display time to the server.
    g_dbus_connection_call(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                           "org.freedesktop.Notifications", "Notify",
                           g_variant_new("(susssasa{sv}i)", "霁屿邮件", 0u, "mail-unread", title, text,
                                         &actions, &hints, -1),
                           G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, OnNotified,
                           nullptr);
    return true;
}
