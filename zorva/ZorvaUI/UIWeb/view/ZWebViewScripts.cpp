// Scripts to the page: run at once on the UI thread, queued from any other
// thread with a single wake-up in flight.
#include <cstring>

#include "ZUtf.h"
#include "ZWebView.h"
#include "ZWebViewWake.h"

// Gets scripts and envelopes to the engine on the UI thread, in order, whichever thread sends
// them. Send runs them directly on the UI thread; elsewhere it appends a node under m_queueLock
// and posts OnWake unless a wake-up is pending. The counted wake object stands between the posted
// callback and the view: it can outlive the view, and ClearView makes a late callback harmless.
ZWebViewWake* ZWebViewWake::Create(ZWebView* owner) {
    ZWebViewWake* wake = new ZWebViewWake;
    wake->refs.store(1);
    wake->lock.Init();
    wake->view = owner;
    return wake;
}

void ZWebViewWake::Release() {
    if (refs.fetch_sub(1) != 1) return;
    lock.Destroy();
    delete this;
}

void ZWebViewWake::ClearView() {
    ZMutexLock hold(&lock);
    view = nullptr;
}

void ZWebView::OnWake(void* arg) {
    ZWebViewWake* wake = static_cast<ZWebViewWake*>(arg);
    {
        // Held for the whole drain, so ClearView on another thread waits until the view is no
        // longer in use here.
        ZMutexLock hold(&wake->lock);
        if (wake->view != nullptr) wake->view->DrainScriptQueue();
    }
    wake->Release();
}

void ZWebView::Execute(const char* script, int32_t length) {
    if (ZUtf::IsValidUtf8(script, length)) {
        m_backend->ExecuteScript(script);
        return;
    }
    ZString repaired = ZString::FromData(script, length);
    MakeValidUtf8(repaired);
    m_backend->ExecuteScript(repaired.CStr());
}

void ZWebView::ExecuteEnvelope(const char* envelope, int32_t length) {
    // A NUL is valid UTF-8, so it needs its own test; such an envelope takes the repair path, and
    // its length is read again because a replacement can change it.
    if (ZUtf::IsValidUtf8(envelope, length) && memchr(envelope, 0, size_t(length)) == nullptr) {
        m_backend->PostEnvelope(envelope, length);
        return;
    }
    ZString repaired = ZString::FromData(envelope, length);
    MakeValidUtf8(repaired);
    m_backend->PostEnvelope(repaired.CStr(), repaired.Length());
}

void ZWebView::RunScript(const char* script) {
    if (script == nullptr || script[0] == 0) return;
    Send(script, ZString::StrLen(script), false);
}

void ZWebView::Send(const char* text, int32_t length, bool envelope) {
    if (OnUiThread()) {
        // Older scripts from other threads go first, or this one would overtake them.
        DrainScriptQueue();
        if (envelope)
            ExecuteEnvelope(text, length);
        else
            Execute(text, length);
        return;
    }
    ScriptNode* node = new ScriptNode{ZString::FromData(text, length), envelope, nullptr};
    bool wake = false;
    {
        ZMutexLock hold(&m_queueLock);
        // Counts nodes since the last TakeQueue; with 4096 waiting, the new node is dropped and
        // the older ones stay.
        if (m_queueCount == kMaxQueuedScripts) {
            delete node;
            return;
        }
        if (m_queueTail != nullptr)
            m_queueTail->next = node;
        else
            m_queueHead = node;
        m_queueTail = node;
        ++m_queueCount;
        if (!m_wakePending) {
            m_wakePending = true;
            // The reference belongs to the posted callback and is taken before posting, because
            // OnWake may run and release it before PostToUiThread returns.
            m_wake->AddRef();
            wake = true;
        }
    }
    // On failure OnWake will not run, so its reference is dropped here. The node stays queued, and
    // clearing the flag lets the next Send try another wake-up.
    if (wake && !m_backend->PostToUiThread(OnWake, m_wake)) {
        ZMutexLock hold(&m_queueLock);
        m_wakePending = false;
        m_wake->Release();
    }
}

// Unhooks the whole list in one step, so nodes are run or deleted without the lock. Clearing
// m_wakePending here means a node added afterwards posts its own wake-up.
ZWebView::ScriptNode* ZWebView::TakeQueue() {
    ZMutexLock hold(&m_queueLock);
    ScriptNode* head = m_queueHead;
    m_queueHead = m_queueTail = nullptr;
    m_queueCount = 0;
    m_wakePending = false;
    return head;
}

// Takes the queue again after each batch, so scripts added while one runs are also sent before
// this returns.
void ZWebView::DrainScriptQueue() {
    for (ScriptNode* node = TakeQueue(); node != nullptr; node = TakeQueue()) {
        while (node != nullptr) {
            ScriptNode* next = node->next;
            if (node->envelope)
                ExecuteEnvelope(node->text.CStr(), node->text.Length());
            else
                Execute(node->text.CStr(), node->text.Length());
            delete node;
            node = next;
        }
    }
}

void ZWebView::ClearScriptQueue() {
    for (ScriptNode* node = TakeQueue(); node != nullptr;) {
        ScriptNode* next = node->next;
        delete node;
        node = next;
    }
}

void ZWebView::PostToPage(const char* envelopeJson) {
    if (envelopeJson == nullptr) return;
    PostToPage(envelopeJson, ZString::StrLen(envelopeJson));
}

void ZWebView::PostToPage(const char* envelopeJson, int32_t length) {
    if (envelopeJson == nullptr || length < 0) return;
    Send(envelopeJson, length, true);
}

void ZWebView::EnvelopeScript(ZString& out, const char* envelope, int32_t length) {
    static constexpr char kHead[] = "window.__zorvaRecv(JSON.parse(\"";
    static constexpr char kTail[] = "\"))";
    // Each sizeof counts the terminating NUL, hence the - 1 when appending: the tail has 3
    // characters but sizeof 4. The text is added to whatever out already holds.
    out.Reserve(out.Length() + int32_t(sizeof kHead) + length + int32_t(sizeof kTail));
    out.AppendRaw(int32_t(sizeof kHead) - 1, kHead);
    AppendJsonEscapedData(out, envelope, length, int32_t(sizeof kTail));
    out.AppendRaw(int32_t(sizeof kTail) - 1, kTail);
}

void ZWebView::EmitEvent(const char* name, const char* dataJson) {
    ZString envelope;
    envelope.AppendCString("{\"t\":\"evt\",\"n\":\"");
    AppendJsonEscaped(envelope, name);
    envelope.AppendCString("\",\"d\":");
    // The data goes in unescaped and must be JSON; the name "tick" with "" gives
    // {"t":"evt","n":"tick","d":null}.
    envelope.AppendCString(dataJson != nullptr && dataJson[0] != 0 ? dataJson : "null");
    envelope.AppendChar('}');
    PostToPage(envelope.CStr(), envelope.Length());
}
