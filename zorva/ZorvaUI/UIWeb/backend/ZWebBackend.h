// ZWebBackend: what ZWebView needs of a browser engine. The product uses
// the WebKitGTK backend (ZWebBackend::CreatePlatform); headless tests use
// ZRecordingWebBackend. Every call but PostToUiThread is made on the UI
// thread; every callback arrives there.
#pragma once

#include <cstdint>

#include "ZString.h"

class ZWindow;

struct ZWebBackendCallbacks {
    // One text the page posted through the bridge (UTF-8, NUL-terminated).
    void (*message)(const char* text, void* user) = nullptr;
    // The engine finished starting (ok) or failed to.
    void (*ready)(bool ok, void* user) = nullptr;
    // A navigation (any frame) is about to start; true cancels it.
    bool (*navigation)(const char* uri, void* user) = nullptr;
    // The main frame committed a new document at uri.
    void (*committed)(const char* uri, void* user) = nullptr;
    // The main frame's document and its subresources finished loading.
    void (*loaded)(void* user) = nullptr;
    // The engine's process that ran the page ended (a crash, a kill): the
    // page is gone, and the view stays blank until the next navigation.
    void (*processGone)(void* user) = nullptr;
    void* user = nullptr;
};

// The scripts every document of the top frame gets at document start: the
// relay runs in the bridge's isolated world, the page script in the page's
// own world.
struct ZWebInitScripts {
    const char* relay;
    const char* page;
};

using ZWebCaptureDone = void (*)(bool ok, void* user);
using ZWebUiTask = void (*)(void* arg);

class ZWebBackend {
public:
    virtual ~ZWebBackend() = default;

    // The product's engine; null when it cannot be built.
    static ZWebBackend* CreatePlatform();
    // Whether the engine's helper programs are installed.
    static bool IsRuntimeAvailable();

    virtual void SetCallbacks(const ZWebBackendCallbacks& callbacks) = 0;
    // Starts on the window; completion goes to the ready callback. False
    // (with LastError) when the start fails at once. A null data folder
    // takes the default one.
    virtual bool Start(ZWindow* parent, const char* dataFolder, const ZWebInitScripts& scripts) = 0;
    // Stops the engine; posted tasks still queued run first, later posts
    // are refused. Scripts and navigations are then dropped.
    virtual void Close() = 0;
    virtual void SetDevTools(bool on) = 0;
    virtual void SetBounds(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    virtual void Navigate(const char* url) = 0;
    // Shows the HTML with the program's own scheme as its base.
    virtual void NavigateToString(const char* html) = 0;
    // Runs valid UTF-8 script text in the page's own world; dropped before
    // the engine is ready.
    virtual void ExecuteScript(const char* script) = 0;
    // Hands the page's receiver one envelope (valid UTF-8 without NUL, in
    // order with the scripts): window.__zorvaRecv(JSON.parse(envelope)).
    // The base runs that as script text with the envelope escaped inside;
    // an engine that can pass the text as a value spares its script parser
    // a second, inflated copy of a large answer.
    virtual void PostEnvelope(const char* envelope, int32_t length);
    // Captures the page to a PNG file; done is not called after Close.
    virtual bool CapturePreview(const char* path, ZWebCaptureDone done, void* user) = 0;
    // Any thread: runs task(arg) on the UI thread; false once closed.
    virtual bool PostToUiThread(ZWebUiTask task, void* arg) = 0;
    virtual void LastError(ZString& out) = 0;
};
