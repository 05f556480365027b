// Reply tokens: one process-wide list under a spin lock, so a view can be
// detached while other threads still hold tokens of it.
#include "ZWebReply.h"

#include <atomic>

#include "ZThread.h"
#include "ZWebView.h"

// Carries the answer to a page request from whichever thread produces it to the view, or nowhere
// once the view is detached. Handles share a counted token, and its answered flag lets one
// Resolve, Reject or last Release through to Deliver, which posts outside the list lock while
// inUse marks the token busy. DetachReplies walks the same list and waits for busy tokens, so the
// view must stay alive until it returns. Once a token is linked, its view, detached, inUse,
// deliveringThread and links change only under g_listLock; refs and answered are atomic.
struct ZWebReplyToken {
    ZWebView* view;
    int32_t inUse;
    uint32_t deliveringThread;
    bool detached;
    ZWebReplyToken* prev;
    ZWebReplyToken* next;
    std::atomic<int32_t> refs;
    int64_t requestId;
    std::atomic<int32_t> answered;
};

namespace {

std::atomic_flag g_listLock = ATOMIC_FLAG_INIT;
ZWebReplyToken* g_head = nullptr;
int32_t g_live = 0;

void Pause() {
    __builtin_ia32_pause();
}

// Not recursive: a thread that already holds the lock would spin here forever, so code under it
// must not call into a view or a handle.
void LockList() {
    while (g_listLock.test_and_set(std::memory_order_acquire))
        Pause();
}

void UnlockList() {
    g_listLock.clear(std::memory_order_release);
}

void Link(ZWebReplyToken* token) {
    LockList();
    token->next = g_head;
    if (g_head != nullptr) g_head->prev = token;
    g_head = token;
    ++g_live;
    UnlockList();
}

void Unlink(ZWebReplyToken* token) {
    LockList();
    if (token->prev != nullptr)
        token->prev->next = token->next;
    else
        g_head = token->next;
    if (token->next != nullptr) token->next->prev = token->prev;
    --g_live;
    UnlockList();
}

// Raises inUse under the lock to hold off DetachReplies, then posts with the lock free. One
// deliveringThread is enough because the answered flag admits a single delivery per token.
void Deliver(ZWebReplyToken* token, const char* text) {
    LockList();
    ZWebView* view = token->detached ? nullptr : token->view;
    if (view != nullptr) {
        ++token->inUse;
        token->deliveringThread = ZThread::CurrentId();
    }
    UnlockList();
    if (view == nullptr) return;
    view->PostToPage(text);
    LockList();
    if (--token->inUse == 0 && token->detached) token->view = nullptr;
    UnlockList();
}

// The exchange from 0 to 1 succeeds for one caller; later callers find 1 and get false, as does a
// null handle. The strong form matters, since a spurious failure would lose the answer.
bool FirstAnswer(ZWebReplyToken* token) {
    int32_t expected = 0;
    return token != nullptr && token->answered.compare_exchange_strong(expected, 1);
}

void AppendId(ZString& out, int64_t id) {
    ZString number;
    ZString::Format(number, "%lld", (long long)id);
    out.Append(number);
}

void ErrorEnvelope(ZString& out, int64_t id, const char* code, const char* message) {
    out.AppendCString("{\"t\":\"err\",\"id\":");
    AppendId(out, id);
    out.AppendCString(",\"c\":\"");
    ZWebView::AppendJsonEscaped(out, code != nullptr ? code : "EFAIL");
    out.AppendCString("\",\"e\":\"");
    ZWebView::AppendJsonEscaped(out, message);
    out.AppendCString("\"}");
}

} // namespace

void ZWebReply::Create(ZWebView* view, int64_t requestId) {
    Release();
    if (view == nullptr) return;
    ZWebReplyToken* token = new ZWebReplyToken;
    token->view = view;
    token->inUse = 0;
    token->deliveringThread = 0;
    token->detached = false;
    token->prev = nullptr;
    token->next = nullptr;
    token->refs.store(1);
    token->requestId = requestId;
    token->answered.store(0);
    // Linked after every field is set, because DetachReplies on another thread can reach the token
    // from here on.
    Link(token);
    m_token = token;
}

// Overwrites m_token without releasing it, so the handle must be empty or, as in Assign, its old
// token saved first.
void ZWebReply::CopyConstruct(const ZWebReply& source) {
    m_token = source.m_token;
    if (m_token != nullptr) m_token->refs.fetch_add(1);
}

void ZWebReply::Assign(const ZWebReply& source) {
    if (this == &source || m_token == source.m_token) return;
    ZWebReplyToken* old = m_token;
    CopyConstruct(source);
    ZWebReply previous;
    previous.m_token = old;
    previous.Release();
}

void ZWebReply::Release() {
    ZWebReplyToken* token = m_token;
    m_token = nullptr;
    // fetch_sub returns the count before the drop: with two handles the first Release sees 2 and
    // leaves, the second sees 1 and finishes the token.
    if (token == nullptr || token->refs.fetch_sub(1) != 1) return;
    if (FirstAnswer(token)) {
        ZString envelope;
        ErrorEnvelope(envelope, token->requestId, "EDROPPED", "handler dropped the reply");
        Deliver(token, envelope.CStr());
    }
    // The token stays linked until the EDROPPED delivery ends, so that DetachReplies can still
    // find it and wait.
    Unlink(token);
    delete token;
}

void ZWebReply::Resolve(const char* resultJson) {
    if (!FirstAnswer(m_token)) return;
    ZString envelope;
    envelope.AppendCString("{\"t\":\"res\",\"id\":");
    AppendId(envelope, m_token->requestId);
    envelope.AppendCString(",\"r\":");
    // The result goes in unescaped, so it must already be JSON; id 7 with "" gives
    // {"t":"res","id":7,"r":null}.
    envelope.AppendCString(resultJson != nullptr && resultJson[0] != 0 ? resultJson : "null");
    envelope.AppendChar('}');
    Deliver(m_token, envelope.CStr());
}

void ZWebReply::Reject(const char* code, const char* message) {
    if (!FirstAnswer(m_token)) return;
    ZString envelope;
    ErrorEnvelope(envelope, m_token->requestId, code, message);
    Deliver(m_token, envelope.CStr());
}

void ZWebReply::DetachReplies(ZWebView* view) {
    if (view == nullptr) return;
    uint32_t self = ZThread::CurrentId();
    for (;;) {
        bool busy = false;
        LockList();
        for (ZWebReplyToken* t = g_head; t != nullptr; t = t->next) {
            if (t->view != view) continue;
            t->detached = true;
            if (t->inUse == 0)
                t->view = nullptr;
            else if (t->deliveringThread != self)
                busy = true;
        }
        UnlockList();
        if (!busy) break;
        Pause();
    }
    LockList();
    for (ZWebReplyToken* t = g_head; t != nullptr; t = t->next) {
        if (t->view == view) t->view = nullptr;
    }
    UnlockList();
}

int32_t ZWebReply::LiveCount() {
    LockList();
    int32_t n = g_live;
    UnlockList();
    return n;
}
