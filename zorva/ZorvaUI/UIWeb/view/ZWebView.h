// ZWebView: the native end of the page's JavaScript bridge. It owns the
// table of page commands, turns each request the page posts into a call of
// its handler with a reply token, turns answers and events into scripts
// that call the page's receiver, and lets any thread send scripts through a
// bounded queue that the UI thread drains.
//
// Wire format (compact JSON, UTF-8):
//   request  page -> native  {"t":"req","id":N,"m":"name","a":{...}}
//   result   native -> page  {"t":"res","id":N,"r":<json>}
//   error    native -> page  {"t":"err","id":N,"c":"CODE","e":"message"}
//   event    native -> page  {"t":"evt","n":"name","d":<json>}
// Only a trusted page (one inside the program's web folder, or the
// program's own "zorva:" scheme) reaches the handlers; anything else is
// dropped without an answer.
#pragma once

#include <atomic>
#include <cstdint>

#include "ZMutex.h"
#include "ZString.h"
#include "ZWebBackend.h"
#include "ZWebReply.h"

class ZWindow;
struct ZWebViewWake;

// handler(argument JSON text, the handler's own token, user data). The text
// is the raw "a" object, valid only during the call.
using ZWebHandler = void (*)(const char* args, ZWebReply* reply, void* user);
using ZWebReadyCallback = void (*)(bool ok, void* user);
using ZWebGoneCallback = void (*)(void* user);

class ZWebView {
public:
    static constexpr int32_t kMaxMethods = 256;
    static constexpr int32_t kMaxQueuedScripts = 4096;

    // --- Life
    // A view on the product's engine; null when it cannot be built.
    static ZWebView* Create();
    // A view on the given backend, which it owns from now on.
    static ZWebView* CreateWithBackend(ZWebBackend* backend);
    // Detaches the replies and the backend, then frees the view.
    static void Destroy(ZWebView* view);
    static bool IsRuntimeAvailable();

    // Records the caller as the UI thread and starts the backend on the
    // window with the bridge scripts. False with LastError on failure.
    bool AttachWebView2(ZWindow* window);
    // Detaches every reply token, drops queued scripts, closes the backend.
    void DetachBackend();

    // The folder whose file: URLs are trusted (default: "web/" beside the
    // executable); absolute, ending in "/".
    void SetWebFolder(const char* folder);
    void SetReadyCallback(ZWebReadyCallback callback, void* user);
    // Called when the engine's page process has ended under the page. The
    // page's requests still unanswered and the scripts queued for it are
    // dropped first: a page loaded again starts its request ids over.
    void SetProcessGoneCallback(ZWebGoneCallback callback, void* user);
    void SetDevTools(bool on);
    void LastError(ZString& out) const;

    // --- Commands
    // An existing name gets the new handler; a new one is added while fewer
    // than kMaxMethods exist. Missing name or handler: nothing.
    void Bind(const char* name, ZWebHandler handler, void* user);
    int32_t MethodCount() const { return m_methodCount; }
    // The request entry, on the UI thread, with each posted text.
    void DispatchMessage(const char* text);

    // --- Navigation
    void Navigate(const char* url);
    void NavigateToString(const char* html);
    void SetBounds(int32_t x, int32_t y, int32_t width, int32_t height);
    bool CapturePreview(const char* path, ZWebCaptureDone done, void* user);
    bool IsTrusted() const { return m_trusted; }
    // Whether the last committed document finished loading.
    bool IsLoaded() const { return m_loaded; }

    // --- Scripts (any thread)
    // On the UI thread: drains the queue, then runs the script. Elsewhere:
    // queues it (at most kMaxQueuedScripts; newer ones are dropped) and
    // wakes the UI thread once.
    void RunScript(const char* script);
    void DrainScriptQueue();
    void ClearScriptQueue();
    // {"t":"evt","n":name,"d":data} (null name -> "", null/"" data -> null).
    void EmitEvent(const char* name, const char* dataJson);
    // Runs window.__zorvaRecv(JSON.parse("<envelope escaped>")), in order
    // with RunScript's scripts.
    void PostToPage(const char* envelopeJson);
    // The first length bytes of the text; a NUL among them becomes U+FFFD.
    void PostToPage(const char* envelopeJson, int32_t length);

    // --- Trust
    // True for "zorva:" URLs and for file: URLs inside webFolder (compared
    // percent-decoded; no ".." segment, no encoded "/" or "\").
    static bool IsTrustedOrigin(const char* url, const char* webFolder);
    // Navigations a page may make: trusted URLs, and about:srcdoc and
    // about:blank (sub-frames; a main frame there becomes untrusted).
    static bool IsAllowedNavigation(const char* url, const char* webFolder);

    // --- Small JSON field reader: members of the top-level object only
    // Position just after the member's colon, -1 when absent.
    static int32_t FindTopLevelKey(const char* text, const char* key);
    // The string value decoded to UTF-8 (lone surrogates -> U+FFFD); empty
    // when missing or not a string.
    static void JsonString(ZString& out, const char* text, const char* key);
    // A decimal integer (fraction and exponent ignored); fallback when
    // missing, not a number or beyond 64 bits.
    static int64_t JsonInt(const char* text, const char* key, int64_t fallback);
    // The object value's raw text, braces included; "{}" otherwise.
    static void JsonRawObject(ZString& out, const char* text, const char* key);
    // JSON string escaping without quotes; other bytes copied as they are.
    static void AppendJsonEscaped(ZString& out, const char* text);
    // The same for length bytes; the output is sized once, with room for
    // roomAfter more bytes the caller appends.
    static void AppendJsonEscapedData(ZString& out, const char* text, int32_t length,
                                      int32_t roomAfter = 0);
    // window.__zorvaRecv(JSON.parse("<envelope escaped>")): what the page
    // runs for each envelope.
    static void EnvelopeScript(ZString& out, const char* envelope, int32_t length);
    // window.__zorvaRecv(<envelope>) for a small envelope that parses as
    // JSON and means the same as a script literal; false (out empty) when
    // the envelope must go as a value.
    static bool LiteralEnvelopeScript(ZString& out, const char* envelope, int32_t length);
    static void AppendUtf8(ZString& out, uint32_t codePoint);
    // Four hexadecimal digits -> 0..0xFFFF, -1 otherwise.
    static int32_t ParseHex4(const char* digits);
    // Replaces ill-formed UTF-8 in place with U+FFFD.
    static void MakeValidUtf8(ZString& text);

    // The bridge's init scripts (isolated-world relay, page-world API).
    static const char* RelayScript();
    static const char* PageScript();

private:
    struct Method {
        ZString name;
        ZWebHandler handler;
        void* user;
    };
    struct ScriptNode {
        ZString text;
        bool envelope; // an envelope for the page's receiver, not a script
        ScriptNode* next;
    };

    explicit ZWebView(ZWebBackend* backend);
    ~ZWebView();

    static void OnBackendMessage(const char* text, void* user);
    static void OnBackendReady(bool ok, void* user);
    static bool OnBackendNavigation(const char* uri, void* user);
    static void OnBackendCommitted(const char* uri, void* user);
    static void OnBackendLoaded(void* user);
    static void OnBackendProcessGone(void* user);
    static void OnWake(void* arg);

    bool OnUiThread() const;
    // Hands the engine valid UTF-8 (ill-formed bytes -> U+FFFD); the text
    // ends at its first NUL.
    void Execute(const char* script, int32_t length);
    // Hands the engine one envelope, repaired the same way.
    void ExecuteEnvelope(const char* envelope, int32_t length);
    // Runs the node's text now (UI thread) or queues it.
    void Send(const char* text, int32_t length, bool envelope);
    const Method* FindMethod(const ZString& name) const;
    ScriptNode* TakeQueue();
    void RefuseMessage();

    ZWebBackend* m_backend;
    Method m_methods[kMaxMethods];
    int32_t m_methodCount = 0;
    ZWebReadyCallback m_readyCallback = nullptr;
    void* m_readyUser = nullptr;
    ZWebGoneCallback m_goneCallback = nullptr;
    void* m_goneUser = nullptr;
    ZString m_lastError;
    ZString m_webFolder;
    uint32_t m_uiThread;
    bool m_trusted = true;
    bool m_refusalLogged = false;
    bool m_loaded = false;

    ZMutex m_queueLock;
    ScriptNode* m_queueHead = nullptr;
    ScriptNode* m_queueTail = nullptr;
    int32_t m_queueCount = 0;
    bool m_wakePending = false;
    ZWebViewWake* m_wake;
};
