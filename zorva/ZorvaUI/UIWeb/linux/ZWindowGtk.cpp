// ZWindow on a GtkWindow: GTK signals become window events.
#include <gtk/gtk.h>

#include <cstring>

#include "ZScreenScale.h"
#include "ZTheme.h"
#include "ZUiLoop.h"
#include "ZWindow.h"

// css stays null until a background colour is first applied. The handler ids belong to the
// GtkSettings object, which is shared and outlives the window, so they have to be disconnected one
// by one.
struct ZWindowNative {
    GtkWidget* window;
    GtkCssProvider* css;
    gulong settingsHandlers[2];
};

namespace {

GtkWindow* Gtk(const ZWindow* w) {
    return GTK_WINDOW(w->NativeState()->window);
}

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer self) {
    static_cast<ZWindow*>(self)->OnSimpleEvent(kZWindowClose, 0, 0);
    return TRUE; // the owner decides
}

// GTK sends this for moves as well as size changes; OnResized drops the ones that leave the size
// as it was.
gboolean OnConfigure(GtkWidget*, GdkEventConfigure* event, gpointer self) {
    static_cast<ZWindow*>(self)->OnResized(event->width, event->height);
    return FALSE;
}

gboolean OnFocus(GtkWidget*, GdkEventFocus* event, gpointer self) {
    static_cast<ZWindow*>(self)->OnSimpleEvent(event->in ? kZWindowFocusIn : kZWindowFocusOut, 0,
                                               0);
    return FALSE;
}

gboolean OnState(GtkWidget*, GdkEventWindowState*, gpointer self) {
    static_cast<ZWindow*>(self)->OnSimpleEvent(kZWindowRedraw, 0, 0);
    return FALSE;
}

// Slot 9 of the event carries the DPI, counted from 96 at scale 1: a scale of 2 gives 192.
void OnScale(GObject* widget, GParamSpec*, gpointer self) {
    int scale = gtk_widget_get_scale_factor(GTK_WIDGET(widget));
    static_cast<ZWindow*>(self)->OnSimpleEvent(kZWindowDpi, 9, 96 * scale);
}

void OnScheme(GObject*, GParamSpec*, gpointer self) {
    static_cast<ZWindow*>(self)->OnSimpleEvent(kZWindowColorScheme, 0, 0);
}

void OnDestroy(GtkWidget*, gpointer self) {
    static_cast<ZWindow*>(self)->OnClosed();
}

// PostCommand uses the resize command itself as the index, so the order must match the command
// values: 1 is the left edge, 8 the bottom right corner. kLastCommand may not go beyond 8.
const GdkWindowEdge kEdges[9] = {
    GDK_WINDOW_EDGE_NORTH_WEST, GDK_WINDOW_EDGE_WEST,       GDK_WINDOW_EDGE_EAST,
    GDK_WINDOW_EDGE_NORTH,      GDK_WINDOW_EDGE_SOUTH,      GDK_WINDOW_EDGE_NORTH_WEST,
    GDK_WINDOW_EDGE_NORTH_EAST, GDK_WINDOW_EDGE_SOUTH_WEST, GDK_WINDOW_EDGE_SOUTH_EAST};

// Each handler gets the ZWindow as its data, which is how DestroyHandle later finds and
// disconnects them all in one call.
void Connect(ZWindow* self, GtkWidget* window) {
    g_signal_connect(window, "delete-event", G_CALLBACK(OnDelete), self);
    g_signal_connect(window, "configure-event", G_CALLBACK(OnConfigure), self);
    g_signal_connect(window, "focus-in-event", G_CALLBACK(OnFocus), self);
    g_signal_connect(window, "focus-out-event", G_CALLBACK(OnFocus), self);
    g_signal_connect(window, "window-state-event", G_CALLBACK(OnState), self);
    g_signal_connect(window, "notify::scale-factor", G_CALLBACK(OnScale), self);
    g_signal_connect(window, "destroy", G_CALLBACK(OnDestroy), self);
}

// A window larger than the screen would put its own caption buttons out
// of reach: the asked size is cut to the work area of the primary monitor.
void FitToScreen(int32_t* width, int32_t* height) {
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display != nullptr ? gdk_display_get_primary_monitor(display) : nullptr;
    if (monitor == nullptr && display != nullptr) monitor = gdk_display_get_monitor(display, 0);
    if (monitor == nullptr) return;
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    // Each side is cut on its own: 3000 x 900 asked on a work area of 1920 x 1040 becomes 1920 x
    // 900. An area side of 0 is taken as unknown and cuts nothing.
    if (area.width > 0 && *width > area.width) *width = area.width;
    if (area.height > 0 && *height > area.height) *height = area.height;
}

} // namespace

ZWindow::ZWindow() = default;

ZWindow::~ZWindow() {
    DestroyHandle();
    m_ring.Clear();
}

void* ZWindow::Native() const {
    return m_native != nullptr ? m_native->window : nullptr;
}

// A popup always gets the custom frame and stays on top, whatever else was asked. The window is
// realized but not shown. DestroyHandle leaves m_created set, so it does not make a second Create
// possible.
bool ZWindow::Create(const char* title, int32_t width, int32_t height, int32_t flags) {
    if (m_created) {
        m_error = ZString::FromCString("already created");
        return false;
    }
    if (!ZUiLoopInit()) {
        m_error = ZString::FromCString("window system not available");
        return false;
    }
    if (flags & kPopup) flags |= kCustomFrame | kTopmost;
    m_customFrame = (flags & kCustomFrame) != 0;
    m_resizable = (flags & kResizable) != 0;
    ZSetProcessDpiAwareness();
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // Must exist before SetTitleText below, which does nothing without a native state.
    m_native = new ZWindowNative{window, nullptr, {0, 0}};
    gtk_window_set_decorated(GTK_WINDOW(window), !m_customFrame);
    gtk_window_set_resizable(GTK_WINDOW(window), m_resizable);
    gtk_window_set_keep_above(GTK_WINDOW(window), (flags & kTopmost) != 0);
    if (flags & kPopup) gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_UTILITY);
    FitToScreen(&width, &height);
    gtk_window_set_default_size(GTK_WINDOW(window), width, height);
    Connect(this, window);
    GtkSettings* settings = gtk_settings_get_default();
    m_native->settingsHandlers[0] = g_signal_connect(
        settings, "notify::gtk-application-prefer-dark-theme", G_CALLBACK(OnScheme), this);
    m_native->settingsHandlers[1] =
        g_signal_connect(settings, "notify::gtk-theme-name", G_CALLBACK(OnScheme), this);
    SetTitleText(title);
    gtk_widget_realize(window);
    gtk_window_resize(GTK_WINDOW(window), width, height);
    m_created = m_alive = true;
    // With the size already stored, a first configure event that only confirms it is not reported
    // as a resize.
    m_width = width;
    m_height = height;
    // A colour chosen before Create could only be remembered; it reaches the window here.
    if (m_hasBackground) SetBackgroundColor(m_background);
    return true;
}

// Safe to repeat in sequence, since m_native is null after the first pass. Handlers go before the
// widget is destroyed, so OnDestroy does not report a close for a teardown that was started here.
void ZWindow::DestroyHandle() {
    m_alive = m_visible = false;
    m_resizeCallback = nullptr;
    if (m_native == nullptr) return;
    GtkSettings* settings = gtk_settings_get_default();
    for (gulong id : m_native->settingsHandlers) {
        if (id != 0) g_signal_handler_disconnect(settings, id);
    }
    g_signal_handlers_disconnect_by_data(m_native->window, this);
    gtk_widget_destroy(m_native->window);
    if (m_native->css != nullptr) g_object_unref(m_native->css);
    delete m_native;
    m_native = nullptr;
}

void ZWindow::GetClientSize(int32_t* width, int32_t* height) const {
    if (width != nullptr) *width = m_width;
    if (height != nullptr) *height = m_height;
}

// GTK's handlers fill the ring while the pending work runs, then one event is taken out. That work
// covers the whole default context, including tasks posted to a web view. Events left in the ring
// can still be read after the native window is gone.
bool ZWindow::PollEvent(ZWindowEvent& out) {
    if (m_native != nullptr) ZUiLoopRunPending();
    return m_ring.Pop(out);
}

void ZWindow::OnResized(int32_t width, int32_t height) {
    if (width == m_width && height == m_height) return;
    m_width = width;
    m_height = height;
    ZWindowEvent event;
    event.values[0] = kZWindowResized;
    event.values[3] = width;
    event.values[4] = height;
    m_ring.Push(event);
    // Called at once from inside the GTK handler, without waiting for the event to be polled.
    if (m_resizeCallback != nullptr) m_resizeCallback(m_resizeUser);
}

// Slot 0 holds the kind, so a valueIndex of 0 means that the event carries no value.
void ZWindow::OnSimpleEvent(int32_t kind, int32_t valueIndex, int32_t value) {
    ZWindowEvent event;
    event.values[0] = kind;
    if (valueIndex > 0) event.values[valueIndex] = value;
    m_ring.Push(event);
}

// Bits above the low 24 are dropped: 0xFF102030 becomes "#102030". The one provider is loaded
// again on later calls, so a new colour replaces the old rule instead of adding another.
void ZWindow::SetBackgroundColor(int32_t rgb) {
    m_background = rgb & 0xFFFFFF;
    m_hasBackground = true;
    if (m_native == nullptr) return;
    if (m_native->css == nullptr) {
        m_native->css = gtk_css_provider_new();
        gtk_style_context_add_provider(gtk_widget_get_style_context(m_native->window),
                                       GTK_STYLE_PROVIDER(m_native->css),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    char css[64];
    g_snprintf(css, sizeof css, "window { background-color: #%06x; }", unsigned(m_background));
    gtk_css_provider_load_from_data(m_native->css, css, -1, nullptr);
}

void ZWindow::SetMinSize(int32_t width, int32_t height) {
    m_minWidth = width < 0 ? 0 : width;
    m_minHeight = height < 0 ? 0 : height;
    if (m_native == nullptr) return;
    GdkGeometry hints = {};
    hints.min_width = m_minWidth;
    hints.min_height = m_minHeight;
    gtk_window_set_geometry_hints(Gtk(this), nullptr, &hints, GDK_HINT_MIN_SIZE);
}

void ZWindow::SetResizeCallback(void (*callback)(void* user), void* user) {
    m_resizeCallback = callback;
    m_resizeUser = user;
}

void ZWindow::Show() {
    if (m_native == nullptr) return;
    gtk_widget_show_all(m_native->window);
    m_visible = true;
}

void ZWindow::SetTitleText(const char* title) {
    if (m_native == nullptr) return;
    // Like the 512-unit buffer of the other platform: a title that does not
    // fit, or is not UTF-8, gives an empty one.
    glong units = -1;
    // The conversion serves only to count UTF-16 units. 511 units still fit and 512 do not; a
    // character outside the basic plane counts as two, so 256 emoji already give an empty title. A
    // null title keeps -1 and ends up empty as well.
    if (title != nullptr && g_utf8_validate(title, -1, nullptr)) {
        gunichar2* wide = g_utf8_to_utf16(title, -1, nullptr, &units, nullptr);
        g_free(wide);
    }
    gtk_window_set_title(Gtk(this), units >= 0 && units < 512 ? title : "");
}

// Any one of three signs is enough: the prefer-dark setting, a theme name ending in "-dark" in any
// letter case, or a GTK_THEME variable ending in ":dark". For "Adwaita-dark", 12 characters long,
// the tail from position 7 is compared; a name that is only "-dark" does not count.
bool ZWindow::SystemPrefersDark() {
    if (!ZUiLoopInit()) return false;
    GtkSettings* settings = gtk_settings_get_default();
    gboolean preferDark = FALSE;
    gchar* theme = nullptr;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &preferDark, "gtk-theme-name",
                 &theme, nullptr);
    bool dark = preferDark;
    if (theme != nullptr) {
        size_t length = strlen(theme);
        dark = dark || (length > 5 && g_ascii_strcasecmp(theme + length - 5, "-dark") == 0);
        g_free(theme);
    }
    const char* forced = g_getenv("GTK_THEME");
    return dark || (forced != nullptr && g_str_has_suffix(forced, ":dark"));
}

// Only the left button is tracked. Position and time are kept because GTK needs them to hand a
// drag to the window manager.
void ZWindow::NotePointerButton(int32_t button, bool down, double rootX, double rootY,
                                uint32_t time) {
    if (button != 1) return;
    m_buttonDown = down;
    m_pressX = rootX;
    m_pressY = rootY;
    m_pressTime = time;
}

// Works only while the left button is held, and once for each press. The range test also keeps the
// kEdges lookup within the table.
bool ZWindow::PostCommand(int32_t command) {
    if (m_native == nullptr || !m_alive) return false;
    if (command < 0 || command > kLastCommand || !m_buttonDown) return false;
    m_buttonDown = false; // the window manager takes the rest of the press
    int x = int(m_pressX), y = int(m_pressY);
    if (command == kCommandMove)
        gtk_window_begin_move_drag(Gtk(this), 1, x, y, m_pressTime);
    else
        gtk_window_begin_resize_drag(Gtk(this), kEdges[command], 1, x, y, m_pressTime);
    return true;
}
