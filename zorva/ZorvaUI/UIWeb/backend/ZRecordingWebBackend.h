// ZRecordingWebBackend: a web-view backend without an engine, for headless
// tests of the bridge and the commands. It records what the view asks of
// it, lets the test play the page (Post a message, Commit a load) and runs
// cross-thread tasks when the test calls RunPosted on the UI thread.
#pragma once

#include "ZMutex.h"
#include "ZWebBackend.h"

class ZRecordingWebBackend : public ZWebBackend {
public:
    ZRecordingWebBackend();
    ~ZRecordingWebBackend() override;

    // --- The page's side
    void Post(const char* text);
    void Commit(const char* uri);
    // The committed document finished loading.
    void FinishLoad();
    // The engine's page process ended.
    void EndProcess();

    // --- What was recorded
    // Scripts run so far, in order; Take empties the list.
    int32_t ScriptCount() const { return m_scriptCount; }
    const ZString& Script(int32_t index) const { return m_scripts[index]; }
    void TakeScripts();
    const ZString& LastNavigation() const { return m_navigation; }
    bool Started() const { return m_started; }
    bool Closed() const { return m_closed; }
    // Runs the tasks posted so far on the calling thread; their count.
    int32_t RunPosted();
    // Refuses later posts, as a closing engine does.
    void RefusePosts(bool refuse);

    // --- ZWebBackend
    void SetCallbacks(const ZWebBackendCallbacks& callbacks) override;
    bool Start(ZWindow* parent, const char* dataFolder, const ZWebInitScripts& scripts) override;
    void Close() override;
    void SetDevTools(bool on) override {}
    void SetBounds(int32_t x, int32_t y, int32_t width, int32_t height) override {}
    void Navigate(const char* url) override;
    void NavigateToString(const char* html) override;
    void ExecuteScript(const char* script) override;
    bool CapturePreview(const char* path, ZWebCaptureDone done, void* user) override;
    bool PostToUiThread(ZWebUiTask task, void* arg) override;
    void LastError(ZString& out) override { out = ZString::FromCString("recording backend"); }

private:
    struct Task {
        ZWebUiTask task;
        void* arg;
        Task* next;
    };

    ZWebBackendCallbacks m_callbacks;
    ZString* m_scripts = nullptr;
    int32_t m_scriptCount = 0;
    int32_t m_scriptRoom = 0;
    ZString m_navigation;
    bool m_started = false;
    bool m_closed = false;
    ZMutex m_taskLock;
    Task* m_tasks = nullptr;
    bool m_refusePosts = false;
};
