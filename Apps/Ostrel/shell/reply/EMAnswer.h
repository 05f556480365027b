// Ending a page request from a handler: answer through the handler's own
// token and release it, in one call, so no path forgets the release.
#pragma once

#include "ZString.h"
#include "ZWebReply.h"

void EMAnswer(ZWebReply* reply, const char* json);
void EMAnswer(ZWebReply* reply, const ZString& json);
void EMRejectWith(ZWebReply* reply, const char* code, const char* message);
// The texts of a store refusal that came without one of its own.
constexpr char kEMSaveRefused[] = "保存失败";
constexpr char kEMDeleteRefused[] = "要删除的记录不存在";

// "ESTORE" with the store's text, or `fallback` when the store gave none.
void EMRejectStore(ZWebReply* reply, const ZString& storeError, const char* fallback);
