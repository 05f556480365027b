// Answering a page request and dropping the handler's own reference, the
// last step of every command handler.
#pragma once

#include "ZString.h"
#include "ZWebReply.h"

namespace EMBridge {

inline void ResolveAndRelease(ZWebReply* reply, const ZString& json) {
    reply->Resolve(json.CStr());
    reply->Release();
}

inline void RejectAndRelease(ZWebReply* reply, const char* code, const char* text) {
    reply->Reject(code, text);
    reply->Release();
}

// "{"ok":true,"bootstrap":...}" with the store's snapshot.
void OkWithBootstrap(ZString& out);

} // namespace EMBridge
