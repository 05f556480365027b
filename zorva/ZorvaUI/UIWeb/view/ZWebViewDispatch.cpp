// The request entry: envelope -> handler call with a reply token.
#include "ZBreadcrumb.h"
#include "ZLog.h"
#include "ZWebView.h"

// Turns a posted text into a handler call, after checking trust, kind and id in that order; a
// missing or negative id is dropped without an answer. An unknown method is rejected with
// ENOMETHOD. The dispatcher keeps its own reference during the call, so a handler that releases
// without answering causes EDROPPED only at the final Release here.
void ZWebView::RefuseMessage() {
    if (m_refusalLogged) return;
    m_refusalLogged = true;
    ZLOG(ZLog::kWarning, "web", "message from an untrusted page dropped");
}

void ZWebView::DispatchMessage(const char* text) {
    if (text == nullptr) return;
    if (!m_trusted) {
        RefuseMessage();
        return;
    }
    ZString kind;
    JsonString(kind, text, "t");
    if (kind.Compare("req") != 0) return;
    int64_t id = JsonInt(text, "id", -1);
    if (id < 0) return;
    ZString method;
    JsonString(method, text, "m");
    ZString args;
    JsonRawObject(args, text, "a");
    ZWebReply reply;
    reply.Create(this, id);
    const Method* entry = FindMethod(method);
    if (entry == nullptr) {
        args.SecureClear();
        reply.Reject("ENOMETHOD", "no such method");
        reply.Release();
        return;
    }
    ZEmitBreadcrumb("bridge", method.CStr(), nullptr);
    ZWebReply handlerReply;
    handlerReply.CopyConstruct(reply);
    entry->handler(args.CStr(), &handlerReply, entry->user);
    args.SecureClear();
    reply.Release();
}
