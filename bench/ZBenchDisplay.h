// What the desktop benchmarks share: a shell command's output, a private
// Xvfb for the programs they start, and the bare WebKitGTK window that is
// their floor.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ZBenchFile.h"

inline std::string ZBenchShell(const std::string& command) {
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return std::string();
    std::string out = ZBenchReadStream(pipe);
    pclose(pipe);
    return out;
}

// Starts Xvfb for every later run (its pid in folder/xvfb.pid; its number
// comes back on a pipe) and points DISPLAY and WebKit's settings at it.
inline bool ZBenchStartXvfb(const std::string& folder) {
    std::string display = ZBenchShell(
        "cd '" + folder + "' && (Xvfb -displayfd 1 -nolisten tcp -screen 0 1600x1000x24 " +
        "2>/dev/null & echo $! > xvfb.pid) | head -n 1");
    if (display.empty()) return false;
    setenv("DISPLAY", (":" + display.substr(0, display.find('\n'))).c_str(), 1);
    setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    return true;
}

// Stops that Xvfb by its pid and removes the folder.
inline void ZBenchStopXvfb(const std::string& folder) {
    ZBenchShell("kill $(cat '" + folder + "/xvfb.pid') 2>/dev/null; rm -rf '" + folder + "'");
}

// A shown 1320 x 840 window with a web view of content loading the page file.
inline void ZBenchBareWindow(WebKitUserContentManager* content, const char* page) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1320, 840);
    GtkWidget* web = webkit_web_view_new_with_user_content_manager(content);
    gtk_container_add(GTK_CONTAINER(window), web);
    gtk_widget_show_all(window);
    gchar* uri = g_filename_to_uri(page, nullptr, nullptr);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(web), uri);
    g_free(uri);
}
