// The rules of the table compiled once for a run over many messages.
#pragma once

#include <cstdint>

#include "EMBodyLease.h"
#include "EMMessage.h"
#include "EMTextMatch.h"

class EMRuleRun {
public:
    EMRuleRun() = default;
    ~EMRuleRun();
    EMRuleRun(const EMRuleRun&) = delete;
    EMRuleRun& operator=(const EMRuleRun&) = delete;

    // Compiles the patterns of every rule. False without memory.
    bool Build();
    // Runs the rules over the message. With a lease, the body is read from
    // the file of the message at `index` when a condition first needs it.
    bool Apply(EMMessage& m, int32_t index, EMBodyLease* lease);

private:
    struct Compiled {
        EMTextMatcher subject;
        EMTextMatcher condition;
    };
    bool Matches(int32_t rule, EMMessage& m, int32_t index, EMBodyLease* lease);

    Compiled* m_rules = nullptr;
    int32_t m_count = 0;
};
