// The jobs lock and the current token of each job kind. Built by the start
// table before main and kept until the process ends: a job thread that was
// not joined may still take or release a token after main has returned.
#include "EMJobFrame.h"

#include "ZCancelToken.h"
#include "ZMutex.h"
#include "ZNetStartTable.h"

namespace {

constinit ZMutex gJobsLock{};
constinit ZCancelToken* gTokens[kEMJobKindCount] = {};

void BuildTokens() {
    gJobsLock.Init();
    for (ZCancelToken*& token : gTokens)
        ZCancelToken::Create(&token);
}

constexpr ZNetStartRow kRows[] = {
    {kZStartJobTokens, "account job tokens", BuildTokens, nullptr},
};

__attribute__((constructor(ZORVA_START_PRIORITY_JOBS))) void StartJobTokens() {
    ZNetStartTable::Run(kRows, int32_t(sizeof kRows / sizeof kRows[0]));
}

bool ValidKind(int32_t kind) {
    return kind >= 0 && kind < kEMJobKindCount;
}

} // namespace

ZCancelToken* EMProtocol::TakeCancelToken(int32_t kind) {
    if (!ValidKind(kind)) return nullptr;
    gJobsLock.Lock();
    ZCancelToken* token = gTokens[kind];
    ZCancelToken::AddRef(token);
    gJobsLock.Unlock();
    return token;
}

void EMProtocol::CancelJobs(int32_t kind) {
    ZCancelToken* token = TakeCancelToken(kind);
    if (!token) return;
    // Outside the lock: the token's callbacks wake job coroutines.
    ZCancelToken::Cancel(token);
    ZCancelToken::Release(token);
}

void EMProtocol::RenewCancelToken(int32_t kind) {
    if (!ValidKind(kind)) return;
    ZCancelToken* fresh = nullptr;
    ZCancelToken::Create(&fresh);
    gJobsLock.Lock();
    ZCancelToken* old = gTokens[kind];
    gTokens[kind] = fresh;
    gJobsLock.Unlock();
    ZCancelToken::Release(old);
}

void EMProtocol::CancelNetworkJobs() {
    for (int32_t kind : {kEMJobSync, kEMJobSend, kEMJobAction, kEMJobAppend})
        CancelJobs(kind);
}

void EMProtocol::RenewNetworkCancelToken() {
    for (int32_t kind : {kEMJobSync, kEMJobSend, kEMJobAction, kEMJobAppend})
        RenewCancelToken(kind);
}

void EMProtocol::CancelConnectionTests() {
    CancelJobs(kEMJobTest);
}

void EMProtocol::RenewTestCancelToken() {
    RenewCancelToken(kEMJobTest);
}

void EMProtocol::CancelAllJobs() {
    CancelConnectionTests();
    CancelNetworkJobs();
}
