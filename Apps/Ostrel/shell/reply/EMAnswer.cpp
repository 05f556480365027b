/*
 * Each function settles the request and then releases the reply, in that order, so the caller must
 * not touch the reply afterwards.
 */
#include "EMAnswer.h"

void EMAnswer(ZWebReply* reply, const char* json) {
    reply->Resolve(json);
    reply->Release();
}

void EMAnswer(ZWebReply* reply, const ZString& json) {
    EMAnswer(reply, json.CStr());
}

void EMRejectWith(ZWebReply* reply, const char* code, const char* message) {
    reply->Reject(code, message);
    reply->Release();
}

void EMRejectStore(ZWebReply* reply, const ZString& storeError, const char* fallback) {
    EMRejectWith(reply, "ESTORE", storeError.Length() > 0 ? storeError.CStr() : fallback);
}
