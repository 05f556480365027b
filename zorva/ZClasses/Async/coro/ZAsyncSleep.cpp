/*
 * Sleeps through one ZAsyncWait, in the order Begin, ArmTimeout, Sleep, End. Once Begin reports
 * kStarted, both paths reach End, which also receives the stack-held node.
 */
#include "ZAsyncSleep.h"

#include "ZAsyncWait.h"
#include "ZCancelToken.h"

void ZAsyncSleep(ZEventLoop* loop, uint32_t ms) {
    ZAsyncWait wait;
    ZLoopTask* prepared = nullptr;
    if (ZAsyncWait::Begin(&wait, loop, &prepared) != ZAsyncWait::kStarted) return;
    if (!ZAsyncWait::ArmTimeout(&wait, ms)) {
        ZAsyncWait::End(&wait, nullptr, false);
        return;
    }
    ZCancelCallback node{};
    bool linked = ZAsyncWait::Sleep(&wait, &node);
    ZAsyncWait::End(&wait, &node, linked);
}
