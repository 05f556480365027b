/*
 * Reads the whole-number scale factor of the primary monitor, or of monitor 0 when none is marked
 * primary; the answer is 1.0 when GTK cannot start or no monitor is found.
 */
#include <gtk/gtk.h>

#include "ZScreenScale.h"
#include "ZUiLoop.h"
#include "ZUiScale.h"

float ZGetScreenScale() {
    if (!ZUiLoopInit()) return 1.0f;
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display != nullptr ? gdk_display_get_primary_monitor(display) : nullptr;
    if (monitor == nullptr && display != nullptr) monitor = gdk_display_get_monitor(display, 0);
    int scale = monitor != nullptr ? gdk_monitor_get_scale_factor(monitor) : 0;
    return scale > 0 ? float(scale) : 1.0f;
}

void ZSetProcessDpiAwareness() {
    float first = ZGetScreenScale();
    if (first > 0) ZSetUiScale(ZGetScreenScale() / first);
}
