// Tasks posted to a loop from any thread.
#include "ZEventLoop.h"

#include "ZAlloc.h"
#include "ZWakeupPair.h"

#include <initializer_list>

ZLoopTask* ZEventLoop::NewTask(ZLoopCallback callback, void* user) {
    if (!callback) return nullptr;
    auto* task = static_cast<ZLoopTask*>(ZMalloc(sizeof(ZLoopTask)));
    if (!task) return nullptr;
    *task = ZLoopTask{callback, user, nullptr};
    return task;
}

void ZEventLoop::FreeTask(ZLoopTask* task) {
    ZFree(task);
}

void ZEventLoop::PostTask(ZEventLoop* loop, ZLoopTask* task) {
    if (!task) return;
    if (!loop) {
        FreeTask(task);
        return;
    }
    task->next = nullptr;
    // The signal goes out under the mutex: the destructor takes it before it
    // closes the wake pair, so a loop that runs the task at once and is then
    // destroyed cannot lose its wake pair under this call.
    // A queue that already holds a task has been signalled (the loop takes
    // the whole queue at once), and the loop's own thread is not waiting.
    ZMutexLock guard(&loop->m_mutex);
    bool idle = !loop->m_postedTail;
    if (loop->m_postedTail)
        loop->m_postedTail->next = task;
    else
        loop->m_postedHead = task;
    loop->m_postedTail = task;
    if (idle && Current() != loop) ZWakeupPair::Signal(loop->m_wake);
}

void ZEventLoop::Post(ZEventLoop* loop, ZLoopCallback callback, void* user) {
    if (!callback) return;
    ZLoopTask* task = NewTask(callback, user);
    if (task) PostTask(loop, task);
}

bool ZEventLoop::RunPostedTasks() {
    {
        ZMutexLock guard(&m_mutex);
        if (!m_postedHead) return false;
        ZLoopTask** end = &m_runningTasks;
        while (*end)
            end = &(*end)->next;
        *end = m_postedHead;
        m_postedHead = m_postedTail = nullptr;
    }
    bool ran = false;
    for (;;) {
        ZLoopTask* task;
        {
            ZMutexLock guard(&m_mutex);
            task = m_runningTasks;
            if (!task) break;
            m_runningTasks = task->next;
        }
        ZLoopCallback callback = task->callback;
        void* user = task->user;
        FreeTask(task);
        callback(user);
        ran = true;
    }
    return ran;
}

void ZEventLoop::FreeAllTasks() {
    for (ZLoopTask** list : {&m_postedHead, &m_runningTasks}) {
        while (ZLoopTask* task = *list) {
            *list = task->next;
            FreeTask(task);
        }
    }
    m_postedTail = nullptr;
}
