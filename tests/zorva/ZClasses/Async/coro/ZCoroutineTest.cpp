// A coroutine on its own (no scheduler): resume and suspend, completion
// once, nesting, and the cancel binding.
#include <gtest/gtest.h>

#include <string>

#include "ZCancelToken.h"
#include "ZCoroutine.h"

namespace {

// Drives coroutines by hand from plain test code and compares the trace a body leaves with the
// order expected. The bodies append a character on either side of a Suspend, so the string after a
// Resume shows how far control got before it came back. Body state lives in the test's own frame
// and reaches the coroutine through the void* argument, so it has to be filled in before the first
// Resume that reads it.
struct Body {
    std::string trace;
    ZCoroutine* self = nullptr;
    bool sawSelfAsCurrent = false;
    int doneCalls = 0;
};

void ThreeSteps(void* arg) {
    auto* b = static_cast<Body*>(arg);
    b->sawSelfAsCurrent = ZCoroutine::Current() == b->self;
    b->trace += "1";
    ZCoroutine::Suspend();
    b->trace += "2";
    ZCoroutine::Suspend();
    b->trace += "3";
}

void CountDone(ZCoroutine*, void* user) {
    static_cast<Body*>(user)->doneCalls++;
}

TEST(ZCoroutine, ResumesUntilDoneAndCompletesOnce) {
    Body b;
    ZCoroutine co(ThreeSteps, &b, 0);
    // Set before the first Resume, because ThreeSteps compares it with Current() in its first
    // stretch.
    b.self = &co;
    co.onDone = CountDone;
    co.onDoneUser = &b;
    EXPECT_EQ(co.stackSize, ZCoroutine::kDefaultStack);
    // Two suspends split the body into three stretches, so it takes three resumes; the third runs
    // off the end and sets done.
    for (const char* expected : {"1", "12", "123"}) {
        ZCoroutine::Resume(&co);
        EXPECT_EQ(b.trace, expected);
        EXPECT_EQ(ZCoroutine::Current(), nullptr);
    }
    EXPECT_TRUE(co.done);
    EXPECT_TRUE(b.sawSelfAsCurrent);
    EXPECT_EQ(b.doneCalls, 1);
    ZCoroutine::Resume(&co); // done: nothing, and no second completion
    EXPECT_EQ(b.doneCalls, 1);
    ZCoroutine::Suspend(); // outside a coroutine: nothing
    EXPECT_FALSE(ZCoroutine::IsCancelled(&co));
}

struct Pair {
    ZCoroutine* inner;
    std::string trace;
};

void InnerBody(void* arg) {
    auto* p = static_cast<Pair*>(arg);
    p->trace += "i";
    ZCoroutine::Suspend();
    p->trace += "I";
}

void OuterBody(void* arg) {
    auto* p = static_cast<Pair*>(arg);
    ZCoroutine* self = ZCoroutine::Current();
    p->trace += "o";
    ZCoroutine::Resume(p->inner);
    // The inner coroutine has just suspended, so Current() must be the outer one again; a "?" in
    // the trace would show that it was not restored.
    p->trace += ZCoroutine::Current() == self ? "O" : "?";
    ZCoroutine::Suspend();
    ZCoroutine::Resume(p->inner);
    p->trace += "!";
}

TEST(ZCoroutine, ResumesAnotherCoroutineFromInside) {
    Pair p;
    ZCoroutine inner(InnerBody, &p, 0);
    ZCoroutine outer(OuterBody, &p, 0);
    p.inner = &inner;
    ZCoroutine::Resume(&outer);
    EXPECT_EQ(p.trace, "oiO");
    ZCoroutine::Resume(&outer);
    EXPECT_EQ(p.trace, "oiOI!");
    EXPECT_TRUE(inner.done);
    EXPECT_TRUE(outer.done);
}

TEST(ZCoroutine, CancelledFollowsTheBoundTokenAndReleasesIt) {
    ZCancelToken* token = nullptr;
    ZCancelToken::Create(&token);
    {
        ZCoroutine co([](void*) {}, nullptr, 0);
        // This reference belongs to the binding: the count goes from 1 to 2, and releaseHook gives
        // it back when co is destroyed.
        ZCancelToken::AddRef(token);
        co.boundToken = token;
        co.isCancelledHook = ZCancelToken::IsCancelledHook;
        co.releaseHook = ZCancelToken::ReleaseHook;
        EXPECT_FALSE(ZCoroutine::IsCancelled(&co));
        ZCancelToken::Cancel(token);
        EXPECT_TRUE(ZCoroutine::IsCancelled(&co));
        EXPECT_EQ(token->refCount.load(), 2);
    } // never resumed: destroyed with its binding
    EXPECT_EQ(token->refCount.load(), 1);
    ZCancelToken::Release(token);
    EXPECT_FALSE(ZCoroutine::IsCancelled(nullptr));
}

} // namespace
