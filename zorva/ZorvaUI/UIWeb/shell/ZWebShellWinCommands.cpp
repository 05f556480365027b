/*
 * Turns page commands into calls on the host object. Binding hands each handler the host as its
 * user pointer and also stores it in a global, which a handler falls back on when called without
 * one. The window handlers act first, then resolve and release their reply, so the host call has
 * returned before the page hears back.
 */
#include <cstring>

#include "ZWebShellCommands.h"
#include "ZWebShellHost.h"
#include "ZWebShellUpdate.h"
#include "ZWebView.h"

namespace {

// Not owned: the host must outlive the bindings. Each bind with a view replaces it, even with
// null.
ZWebShellHost* g_host = nullptr;

ZWebShellHost* HostOf(void* user) {
    return user != nullptr ? static_cast<ZWebShellHost*>(user) : g_host;
}

void AnswerTrue(ZWebReply* reply) {
    reply->Resolve("true");
    reply->Release();
}

void CmdDrag(const char* args, ZWebReply* reply, void* user) {
    if (ZWebShellHost* host = HostOf(user)) host->BeginMoveOrResize(0);
    AnswerTrue(reply);
}

void CmdMin(const char* args, ZWebReply* reply, void* user) {
    if (ZWebShellHost* host = HostOf(user)) host->Minimize();
    AnswerTrue(reply);
}

void CmdMax(const char* args, ZWebReply* reply, void* user) {
    if (ZWebShellHost* host = HostOf(user)) host->ToggleMaximize();
    AnswerTrue(reply);
}

void CmdClose(const char* args, ZWebReply* reply, void* user) {
    if (ZWebShellHost* host = HostOf(user)) host->Close();
    AnswerTrue(reply);
}

// The edge is checked before the host is looked up, so an unknown one is rejected even when there
// is no host. This early path has to release the reply itself.
void CmdResize(const char* args, ZWebReply* reply, void* user) {
    int32_t edge = ZWebShellParseEdge(args);
    if (edge < 0) {
        reply->Reject("EBADEDGE", "unknown edge");
        reply->Release();
        return;
    }
    if (ZWebShellHost* host = HostOf(user)) host->BeginMoveOrResize(edge);
    AnswerTrue(reply);
}

void CmdReady(const char* args, ZWebReply* reply, void* user) {
    if (ZWebShellHost* host = HostOf(user)) host->OnPageReady();
    AnswerTrue(reply);
}

// Without a host the answer is false, the same as for a page that draws its own title bar.
void CmdChrome(const char* args, ZWebReply* reply, void* user) {
    ZWebShellHost* host = HostOf(user);
    reply->Resolve(host != nullptr && host->HasNativeChrome() ? "{\"native\":true}"
                                                              : "{\"native\":false}");
    reply->Release();
}

} // namespace

int32_t ZWebShellParseEdge(const char* args) {
    static const char* const kEdges[] = {"l", "r", "t", "b", "tl", "tr", "bl", "br"};
    if (args == nullptr) return -1;
    const char* at = strstr(args, "\"edge\":\"");
    if (at == nullptr) return -1;
    // Steps over the 8 characters of "edge":" to the first letter of the value.
    at += 8;
    size_t length = 0;
    // Stops at 3, one more than the longest name, so "tlx" is compared as three letters and fails
    // instead of passing as "tl". For "br" the length is 2 and the match at index 7 gives 8.
    while (length < 3 && at[length] != 0 && at[length] != '"')
        ++length;
    for (int32_t i = 0; i < 8; ++i) {
        if (strlen(kEdges[i]) == length && memcmp(kEdges[i], at, length) == 0) return i + 1;
    }
    return -1;
}

// A null view returns before the stored host changes. A command left out by a flag is simply not
// bound here.
void ZWebShellBindCommands(ZWebView* view, ZWebShellHost* host, int32_t flags) {
    if (view == nullptr) return;
    g_host = host;
    view->Bind("win.drag", CmdDrag, host);
    view->Bind("win.min", CmdMin, host);
    if ((flags & kZWebShellNoMaximize) == 0) view->Bind("win.max", CmdMax, host);
    view->Bind("win.close", CmdClose, host);
    view->Bind("win.resize", CmdResize, host);
    if ((flags & kZWebShellNoReady) == 0) view->Bind("win.ready", CmdReady, host);
    view->Bind("win.chrome", CmdChrome, host);
    view->Bind("app.checkUpdate", ZWebShellCmdCheckUpdate, host);
}
