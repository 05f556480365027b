/*
 * Stands in for a browser engine by turning page events into direct callback calls and keeping
 * scripts and the last navigation in memory. The page-side methods call back synchronously on the
 * caller's thread, and only for callbacks that are set. Tasks from other threads wait in a list
 * guarded by m_taskLock until RunPosted, Close or the destructor runs them; the remaining state
 * has no lock.
 */
#include "ZRecordingWebBackend.h"

ZRecordingWebBackend::ZRecordingWebBackend() {
    m_taskLock.Init();
}

ZRecordingWebBackend::~ZRecordingWebBackend() {
    // Queued tasks still run here, and this needs the lock, so the lock is destroyed last.
    RunPosted();
    TakeScripts();
    m_taskLock.Destroy();
}

void ZRecordingWebBackend::Post(const char* text) {
    if (m_callbacks.message != nullptr) m_callbacks.message(text, m_callbacks.user);
}

void ZRecordingWebBackend::Commit(const char* uri) {
    // Recorded first, so the callback already sees this uri in LastNavigation.
    m_navigation = ZString::FromCString(uri);
    if (m_callbacks.committed != nullptr) m_callbacks.committed(uri, m_callbacks.user);
}

void ZRecordingWebBackend::FinishLoad() {
    if (m_callbacks.loaded != nullptr) m_callbacks.loaded(m_callbacks.user);
}

void ZRecordingWebBackend::EndProcess() {
    if (m_callbacks.processGone != nullptr) m_callbacks.processGone(m_callbacks.user);
}

void ZRecordingWebBackend::TakeScripts() {
    delete[] m_scripts;
    m_scripts = nullptr;
    m_scriptCount = m_scriptRoom = 0;
}

int32_t ZRecordingWebBackend::RunPosted() {
    Task* list;
    {
        // The lock covers only the detaching, so a task may itself post; what it posts waits for
        // the next RunPosted.
        ZMutexLock hold(&m_taskLock);
        list = m_tasks;
        m_tasks = nullptr;
    }
    // Posted newest first; run in posting order.
    Task* ordered = nullptr;
    // Posts A, B, C are linked C, B, A; moving each head across gives A, B, C.
    while (list != nullptr) {
        Task* next = list->next;
        list->next = ordered;
        ordered = list;
        list = next;
    }
    int32_t count = 0;
    while (ordered != nullptr) {
        Task* next = ordered->next;
        ordered->task(ordered->arg);
        delete ordered;
        ordered = next;
        ++count;
    }
    return count;
}

void ZRecordingWebBackend::RefusePosts(bool refuse) {
    ZMutexLock hold(&m_taskLock);
    m_refusePosts = refuse;
}

void ZRecordingWebBackend::SetCallbacks(const ZWebBackendCallbacks& callbacks) {
    m_callbacks = callbacks;
}

bool ZRecordingWebBackend::Start(ZWindow* parent, const char* dataFolder,
                                 const ZWebInitScripts& scripts) {
    m_started = true;
    m_closed = false;
    return true;
}

void ZRecordingWebBackend::Close() {
    // Runs before the flag is set, so these tasks still see Closed() as false.
    RunPosted();
    m_closed = true;
}

void ZRecordingWebBackend::Navigate(const char* url) {
    m_navigation = ZString::FromCString(url);
}

void ZRecordingWebBackend::NavigateToString(const char* html) {
    m_navigation = ZString::FromCString("zorva:///");
}

void ZRecordingWebBackend::ExecuteScript(const char* script) {
    // Room grows 16, 32, 64; growing replaces the array, so references from Script() do not
    // outlive it.
    if (m_scriptCount == m_scriptRoom) {
        int32_t room = m_scriptRoom == 0 ? 16 : m_scriptRoom * 2;
        ZString* grown = new ZString[room];
        for (int32_t i = 0; i < m_scriptCount; ++i)
            grown[i].Swap(m_scripts[i]);
        delete[] m_scripts;
        m_scripts = grown;
        m_scriptRoom = room;
    }
    m_scripts[m_scriptCount++] = ZString::FromCString(script);
}

bool ZRecordingWebBackend::CapturePreview(const char* path, ZWebCaptureDone done, void* user) {
    return false;
}

bool ZRecordingWebBackend::PostToUiThread(ZWebUiTask task, void* arg) {
    ZMutexLock hold(&m_taskLock);
    if (m_refusePosts) return false;
    m_tasks = new Task{task, arg, m_tasks};
    return true;
}
