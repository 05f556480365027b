// One-thread behaviour of the cancellation token: cancel once, newest
// callback first, late registration, removal before and during Cancel.
#include <gtest/gtest.h>

#include <string>

#include "ZCancelToken.h"

namespace {

struct Trace {
    std::string order;
    ZCancelToken* token = nullptr;
    ZCancelCallback* toRemove = nullptr;
};

struct Named {
    Trace* trace;
    char name;
    ZCancelCallback node{};
};

void Append(void* user) {
    auto* n = static_cast<Named*>(user);
    n->trace->order += n->name;
}

// Appends, then removes another node that is still waiting to run.
void AppendAndRemove(void* user) {
    Append(user);
    Trace* t = static_cast<Named*>(user)->trace;
    ZCancelToken::RemoveCallback(t->token, t->toRemove);
}

void Link(ZCancelToken* token, Named* n, void (*fn)(void*) = Append) {
    n->node = ZCancelCallback{fn, n, nullptr, nullptr};
    ASSERT_TRUE(ZCancelToken::AddCallback(token, &n->node));
}

class ZCancelTokenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(ZCancelToken::Create(&m_token), &m_token);
        ASSERT_NE(m_token, nullptr);
        m_trace.token = m_token;
    }
    void TearDown() override { ZCancelToken::Release(m_token); }

    ZCancelToken* m_token = nullptr;
    Trace m_trace;
};

TEST_F(ZCancelTokenTest, FreshTokenIsNotCancelledAndHasNoParent) {
    EXPECT_EQ(m_token->refCount.load(), 1);
    EXPECT_FALSE(ZCancelToken::IsCancelled(m_token));
    EXPECT_EQ(m_token->parent, nullptr);
    EXPECT_FALSE(ZCancelToken::IsCancelledHook(nullptr));
    EXPECT_FALSE(ZCancelToken::IsCancelledHook(m_token));
    ZCancelToken::ReleaseHook(nullptr);
    EXPECT_EQ(ZCancelToken::Create(nullptr), nullptr);
}

TEST_F(ZCancelTokenTest, CallbacksRunNewestFirstAndOnlyOnce) {
    Named a{&m_trace, 'A'}, b{&m_trace, 'B'}, c{&m_trace, 'C'};
    Link(m_token, &a);
    Link(m_token, &b);
    Link(m_token, &c);
    ZCancelToken::Cancel(m_token);
    EXPECT_EQ(m_trace.order, "CBA");
    EXPECT_TRUE(ZCancelToken::IsCancelled(m_token));
    EXPECT_TRUE(ZCancelToken::IsCancelledHook(m_token));
    ZCancelToken::Cancel(m_token);
    EXPECT_EQ(m_trace.order, "CBA");
    // The nodes were unlinked as they ran: removing them now returns at once.
    for (Named* n : {&a, &b, &c}) {
        EXPECT_EQ(n->node.next, nullptr);
        EXPECT_EQ(n->node.prev, nullptr);
        ZCancelToken::RemoveCallback(m_token, &n->node);
    }
}

TEST_F(ZCancelTokenTest, LateRegistrationRunsAtOnceUnlinked) {
    ZCancelToken::Cancel(m_token);
    Named late{&m_trace, 'L'};
    late.node = ZCancelCallback{Append, &late, nullptr, nullptr};
    EXPECT_FALSE(ZCancelToken::AddCallback(m_token, &late.node));
    EXPECT_EQ(m_trace.order, "L");
    EXPECT_EQ(late.node.next, nullptr);
    EXPECT_EQ(m_token->callbacks, nullptr);
}

// Removal from each place a node can be: head, middle and tail of the
// callback list, and never added.
TEST_F(ZCancelTokenTest, RemovedCallbacksDoNotRun) {
    struct Case {
        const char* removed;
        const char* expected;
    };
    const Case cases[] = {{"A", "CB"}, {"B", "CA"}, {"C", "BA"}, {"AC", "B"}, {"", "CBA"}};
    for (const Case& c : cases) {
        ZCancelToken* token = nullptr;
        ZCancelToken::Create(&token);
        Trace trace;
        Named n[3] = {{&trace, 'A'}, {&trace, 'B'}, {&trace, 'C'}};
        for (Named& x : n)
            Link(token, &x);
        for (const char* r = c.removed; *r; ++r)
            ZCancelToken::RemoveCallback(token, &n[*r - 'A'].node);
        ZCancelCallback never{Append, &n[0], nullptr, nullptr};
        ZCancelToken::RemoveCallback(token, &never);
        ZCancelToken::RemoveCallback(token, nullptr);
        ZCancelToken::Cancel(token);
        EXPECT_EQ(trace.order, c.expected) << "removed " << c.removed;
        ZCancelToken::Release(token);
    }
}

// Cancel takes the whole list before running it; a callback that removes
// a node still waiting (the head of the pending list, or one behind it)
// keeps that node from running, and removing itself does not wait.
TEST_F(ZCancelTokenTest, CallbackMayRemovePendingNodesAndItself) {
    Named a{&m_trace, 'A'}, b{&m_trace, 'B'}, c{&m_trace, 'C'};
    Link(m_token, &a);
    Link(m_token, &b);
    Link(m_token, &c, AppendAndRemove);
    m_trace.toRemove = &a.node; // behind B in the pending list
    ZCancelToken::Cancel(m_token);
    EXPECT_EQ(m_trace.order, "CB");

    ZCancelToken* other = nullptr;
    ZCancelToken::Create(&other);
    Trace t2;
    t2.token = other;
    Named x{&t2, 'X'}, y{&t2, 'Y'};
    Link(other, &x);
    Link(other, &y, AppendAndRemove);
    t2.toRemove = &x.node; // the head of the pending list
    ZCancelToken::Cancel(other);
    EXPECT_EQ(t2.order, "Y");

    Trace t3;
    ZCancelToken* third = nullptr;
    ZCancelToken::Create(&third);
    t3.token = third;
    Named self{&t3, 'S'};
    Link(third, &self, AppendAndRemove);
    t3.toRemove = &self.node;
    ZCancelToken::Cancel(third);
    EXPECT_EQ(t3.order, "S");
    ZCancelToken::Release(other);
    ZCancelToken::Release(third);
}

TEST_F(ZCancelTokenTest, ReferencesKeepTheTokenUntilTheLastRelease) {
    ZCancelToken::AddRef(m_token);
    EXPECT_EQ(m_token->refCount.load(), 2);
    ZCancelToken::Release(m_token);
    EXPECT_EQ(m_token->refCount.load(), 1);
}

} // namespace
