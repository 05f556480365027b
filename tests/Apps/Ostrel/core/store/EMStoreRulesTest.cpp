// Mail rules: matching as one matrix, patterns against python's re, the
// actions, runs over a folder that read bodies without keeping them, and
// storing, deleting and listing rules.
#include "EMMailFixture.h"

#include "ZTestSupport.h"
#include <nlohmann/json.hpp>

namespace {

using namespace emstoretest;

// Holds two fixed messages that the tests address by index: items[0] is the newsletter with an
// attachment, items[1] the mail from the boss without one. Rules are mostly appended straight to
// the store through AddRule and run with ApplyRulesToMessage or ApplyRules; SaveRule and
// DeleteRule have tests of their own. The wanted values in the tables depend on the exact texts
// set here, so a changed subject or sender changes them too.
class EMStoreRules : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        AddAccount("acc-1", "a@x.test");
        EMMessage& news = AddMessage("msg-2001", "acc-1");
        news.fromAddr = Z("news@letters.test");
        news.fromName = Z("Weekly News");
        news.toList = Z("me@x.test");
        news.subject = Z("Re: newsletter 42");
        news.textBody = Z("To UNSUBSCRIBE click here");
        news.attachmentCount = 1;
        news.attachments[0].fileName = Z("issue.pdf");
        EMMessage& boss = AddMessage("msg-2002", "acc-1");
        boss.fromAddr = Z("boss@corp.test");
        boss.fromName = Z("The Boss");
        boss.subject = Z("Plan");
    }

    // Appends the rule directly, past the checks of SaveRule, so a test can store a broken pattern
    // or an unknown field. The reference points at the stored rule, which lets a caller adjust it
    // afterwards, as in AddRule(...).enabled = false.
    EMRule& AddRule(const char* field, const char* op, const char* value, const char* subject) {
        EMRule* r = EMStore::AppendRule();
        EXPECT_NE(r, nullptr);
        // The number follows the size of the table, so ids differ while rules are only added and
        // start over after ClearRules.
        r->id = Z("rule-" + std::to_string(S().rules.count + 2000));
        r->name = Z("r");
        r->condField = Z(field);
        r->condOp = Z(op);
        r->condValue = Z(value);
        r->subjectRegex = Z(subject);
        // Starring is the default effect; a test that wants to see another action sets it on the
        // returned rule.
        r->actionMarkStarred = true;
        return *r;
    }

    // Which of the two messages the rules match, without keeping changes.
    std::vector<bool> Matches() {
        std::vector<bool> hits;
        for (int32_t i = 0; i < 2; i++) {
            EMMessage copy;
            EMMessage::Assign(copy, S().messages.items[i]);
            // The copy shields the message only: a match still raises hitCount on the stored rule.
            hits.push_back(EMStore::ApplyRulesToMessage(copy));
        }
        return hits;
    }
};

// Each row runs alone against both messages. Matching ignores case, FROM looks at the address and
// the name ("weekly" is found only in the name), and a value starting with "regex:" is a pattern
// even under CONTAINS.
TEST_F(EMStoreRules, MatchingMatrix) {
    struct Case {
        const char* field;
        const char* op;
        const char* value;
        const char* subjectRegex;
        bool enabled;
        std::vector<bool> hits; // news, boss
    };
    // An empty value leaves the field condition out, and a rule with no condition left matches
    // nothing: HAS_ATTACHMENT with "" hits neither message, but with the subject pattern "^re" it
    // hits the newsletter. When both conditions are given both must hold: "boss" with "^re:" fails
    // on the boss's mail because its subject is "Plan". Broken or empty patterns match nothing.
    const Case cases[] = {
        {"FROM", "CONTAINS", "NEWS@LETTERS", "", true, {true, false}},
        {"FROM", "CONTAINS", "weekly", "", true, {true, false}},
        {"FROM", "REGEX", "^boss@", "", true, {false, true}},
        {"FROM", "CONTAINS", "regex:^NEWS", "", true, {true, false}},
        {"FROM", "CONTAINS", "regex:", "", true, {false, false}},
        {"FROM", "REGEX", "(boss", "", true, {false, false}},
        {"TO", "CONTAINS", "me@x", "", true, {true, false}},
        {"SUBJECT", "CONTAINS", "plan", "", true, {false, true}},
        {"BODY", "CONTAINS", "unsubscribe", "", true, {true, false}},
        {"HAS_ATTACHMENT", "CONTAINS", "anything", "", true, {true, false}},
        {"HAS_ATTACHMENT", "CONTAINS", "", "", true, {false, false}},
        {"HAS_ATTACHMENT", "CONTAINS", "", "^re", true, {true, false}},
        {"FROM", "CONTAINS", "boss", "^re:", true, {false, false}},
        {"FROM", "CONTAINS", "news", "newsletter", true, {true, false}},
        {"FROM", "CONTAINS", "", "(unclosed", true, {false, false}},
        {"CC", "CONTAINS", "news", "", true, {false, false}},
        {"FROM", "CONTAINS", "news", "", false, {false, false}},
    };
    for (const Case& c : cases) {
        // Without this the rules of earlier rows would still be in the table and could match in
        // place of the one under test.
        EMStore::ClearRules(false);
        AddRule(c.field, c.op, c.value, c.subjectRegex).enabled = c.enabled;
        EXPECT_EQ(Matches(), c.hits)
            << c.field << " " << c.op << " '" << c.value << "' '" << c.subjectRegex << "'";
    }
}

// Patterns of rules (and queries) read as python's re reads them, ignoring
// case; a pattern that would run for ever simply does not match.
TEST_F(EMStoreRules, PatternsAgreeWithPythonRe) {
    const std::vector<std::string> patterns = {
        "^re",     "news(letter)?", "\\d{2,}",    "[a-c]+x", "plan$", "^$",
        "a.c",     "(foo|bar)baz",  "\\bword\\b", "colou?r", "x*",    "^(re|fwd):\\s*\\w+",
        "[^a-z ]", "q{2}"};
    // The empty subject matters: "^$" and "x*" must match it, so a missing text may not be skipped
    // early. "ABCX" checks that ignoring case reaches into classes: "[a-c]+x" finds it, while
    // "[^a-z ]" does not.
    const std::vector<std::string> subjects = {"Re: plan", "Newsletter 42", "ABCX",   "xyz",
                                               "",         "a-c",           "FooBaz", "a word here",
                                               "Color",    "Fwd: x",        "qq",     "Q"};
    nlohmann::json input = {{"patterns", patterns}, {"subjects", subjects}};
    int code = -1;
    // The answer has one row per pattern and one column per subject, in the order of the two
    // lists, which is how expect[p][s] is read below.
    std::string out = ztest::RunPython(
        "import sys, json, re\n"
        "d = json.load(sys.stdin)\n"
        "print(json.dumps([[re.search(p, s, re.I) is not None for s in d['subjects']]\n"
        "                  for p in d['patterns']]))\n",
        input.dump(), &code);
    ASSERT_EQ(code, 0) << out;
    nlohmann::json expect = nlohmann::json::parse(out);
    // This is the stored message, not a copy, so the last subject given to it is also what the
    // queries further down search.
    EMMessage& m = S().messages.items[0];
    for (size_t p = 0; p < patterns.size(); p++) {
        EMStore::ClearRules(false);
        AddRule("SUBJECT", "REGEX", patterns[p].c_str(), "");
        for (size_t s = 0; s < subjects.size(); s++) {
            m.subject = Z(subjects[s]);
            EXPECT_EQ(EMStore::ApplyRulesToMessage(m), bool(expect[p][s]))
                << "/" << patterns[p] << "/ on '" << subjects[s] << "'";
        }
    }
    // Out of the step budget: no match, for rules and queries alike.
    m.subject = Z(std::string(20000, 'a'));
    EMStore::ClearRules(false);
    // The pattern needs a "b" and the subject has none, so every way of splitting the 20000
    // letters among the nested stars could be tried before giving up.
    AddRule("SUBJECT", "REGEX", "(a*)*\\1b", "");
    EXPECT_FALSE(EMStore::ApplyRulesToMessage(m));
    EMMessageQuery q;
    q.searchKeyword = Z("regex:(a*)*\\1b");
    q.searchScope = Z("SUBJECT");
    EXPECT_EQ(Query(q)["totalMatched"], 0);
    // A simple pattern on the same long subject is still found, so the zero above comes from the
    // pattern and not from the length of the text. The other message, "Plan", does not match.
    q.searchKeyword = Z("regex:^a+$");
    EXPECT_EQ(Query(q)["totalMatched"], 1);
}

TEST_F(EMStoreRules, ActionsOnlySetAndStopProcessingStops) {
    EMMessage& news = S().messages.items[0];
    news.isRead = true;
    EMRule& first = AddRule("FROM", "CONTAINS", "news", "");
    first.actionMarkStarred = false;
    first.actionMoveFolder = Z("ARCHIVE");
    first.actionAddTag = Z("tag-arch");
    first.actionSetTodo = true;
    first.actionSetPriority = 1;
    EMRule& second = AddRule("SUBJECT", "CONTAINS", "newsletter", "");
    second.actionAddTag = Z("tag-urgent");
    EXPECT_TRUE(EMStore::ApplyRulesToMessage(news));
    EXPECT_EQ(Str(news.folderId), "ARCHIVE");
    // Both rules ran, in table order, and the second added its tag to the first one's instead of
    // replacing it. Moving the message to ARCHIVE did not end the run.
    EXPECT_EQ(Str(news.tags), "tag-arch|tag-urgent");
    EXPECT_TRUE(news.isRead); // never cleared
    EXPECT_TRUE(news.isStarred && news.isTodo);
    EXPECT_EQ(news.priority, 1);
    EXPECT_EQ(S().rules.items[0].hitCount, 1);
    EXPECT_EQ(S().rules.items[1].hitCount, 1);
    // On this second run the first rule matches again and ends the processing, so its count goes
    // from 1 to 2 while the second rule's stays at 1.
    S().rules.items[0].stopProcessing = true;
    EXPECT_TRUE(EMStore::ApplyRulesToMessage(news));
    EXPECT_EQ(S().rules.items[0].hitCount, 2);
    EXPECT_EQ(S().rules.items[1].hitCount, 1);
}

// A run over a folder reads the message files only for the conditions that
// need them, and keeps none of the bodies it read.
TEST_F(EMStoreRules, RunsOverAFolderReadBodiesWithoutKeepingThem) {
    // After the restart the bodies can only come from these files, so they must be written while
    // the texts are still in memory.
    for (int32_t i = 0; i < 2; i++)
        ASSERT_TRUE(EMStore::WriteMessageEml(S().messages.items[i]));
    AddMessage("msg-2003", "acc-1").subject = Z("no file"); // never written
    AddMessage("msg-2004", "acc-1", "ARCHIVE").textBody = Z("unsubscribe");
    ASSERT_TRUE(EMStore::WriteMessageEml(S().messages.items[3]));
    AddRule("SUBJECT", "CONTAINS", "plan", "");
    // AddRule changes only the store in memory; the rule and the messages have to be saved to be
    // there after Restart.
    ASSERT_TRUE(EMStore::Save());
    Restart();
    EXPECT_EQ(EMStore::ApplyRules("INBOX"), 1);          // msg-2002
    EXPECT_FALSE(S().messages.items[2].bodyUnavailable); // no file was needed
    EMStore::ClearRules(false);
    AddRule("BODY", "CONTAINS", "UNSUBSCRIBE", "").actionMoveFolder = Z("SPAM");
    EXPECT_EQ(EMStore::ApplyRules("INBOX"), 1); // msg-2001; msg-2004 is not in the inbox
    EXPECT_EQ(Str(S().messages.items[0].folderId), "SPAM");
    EXPECT_EQ(Str(S().messages.items[3].folderId), "ARCHIVE");
    // The body condition had to look for this message's file and found none; the run went on and
    // still counted the other match.
    EXPECT_TRUE(S().messages.items[2].bodyUnavailable);
    // Index 2 is left out because it has no file to load a body from.
    for (int32_t i : {0, 1, 3})
        EXPECT_FALSE(S().messages.items[i].bodyLoaded) << i;
    // The result counts matches, not changes: msg-2001 already lies in SPAM, the rule's target,
    // and is counted again. "ALL" also reaches the Spam and Archive folders.
    EXPECT_EQ(EMStore::ApplyRules("ALL"), 2); // msg-2001 (now in Spam) and msg-2004
}

TEST_F(EMStoreRules, RunThatMatchesNothingIsNotSaved) {
    AddRule("FROM", "CONTAINS", "nobody", "");
    ASSERT_TRUE(EMStore::Save());
    // A match would raise hitCount and star the message; the settings text must come out identical
    // when nothing matched, whether the folder is null or empty.
    std::string settings = Settings();
    EXPECT_EQ(EMStore::ApplyRules(nullptr), 0);
    EXPECT_EQ(EMStore::ApplyRules(""), 0);
    EXPECT_EQ(Settings(), settings);
}

TEST_F(EMStoreRules, SavingDeletingListing) {
    EMRule rule;
    rule.name = Z("Quote \" rule");
    rule.condValue = Z("news");
    rule.actionMoveFolder = Z("ARCHIVE");
    rule.actionAutoReply = Z("away");
    rule.actionSetPriority = 2;
    ZString id, error;
    ASSERT_TRUE(EMStore::SaveRule(rule, &id, &error)) << Str(error);
    EXPECT_EQ(Str(id), "rule-2001");
    // With an id set, SaveRule replaces the stored rule of that id; with an empty one it creates a
    // rule and hands back the new id. The count stays 1, and hitCount is taken from the rule
    // passed in.
    rule.id = id;
    rule.hitCount = 9;
    rule.name = Z("renamed");
    ASSERT_TRUE(EMStore::SaveRule(rule, nullptr));
    ASSERT_EQ(S().rules.count, 1);
    EXPECT_EQ(Str(S().rules.items[0].name), "renamed");
    EXPECT_EQ(S().rules.items[0].hitCount, 9);

    struct Bad {
        const char* id;
        const char* folder;
        const char* error;
    };
    const Bad bad[] = {{"rule-9999", "", "Rule not found"},
                       {"", "NOPE", "Target folder not found"},
                       {"", "STARRED", "Target folder not found"},
                       {"", "TODO", "Target folder not found"}};
    int32_t seq = S().nextSeq;
    for (const Bad& b : bad) {
        EMRule r;
        r.id = Z(b.id);
        r.name = Z("x");
        r.actionMoveFolder = Z(b.folder);
        EXPECT_FALSE(EMStore::SaveRule(r, &id, &error));
        EXPECT_EQ(Str(error), b.error);
    }
    EXPECT_EQ(S().rules.count, 1);
    EXPECT_EQ(S().nextSeq, seq); // no id spent on a refused rule

    ZString json;
    EMStore::GetRulesJson(json);
    // The key order is checked through python's reading, which yields each object as pairs in
    // written order; nlohmann::json sorts its keys and would hide a changed order.
    nlohmann::json read = PythonReads(Str(json));
    std::vector<std::string> keys;
    for (const auto& p : read[0])
        keys.push_back(p[0]);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "enabled", "stopProcessing",
                                              "condField", "condOp", "condValue", "subjectRegex",
                                              "actionMoveFolder", "actionAddTag", "actionMarkRead",
                                              "actionMarkStarred", "actionSetTodo",
                                              "actionSetPriority", "actionAutoReply", "hitCount"}));
    nlohmann::json j = nlohmann::json::parse(Str(json));
    EXPECT_EQ(j[0]["name"], "renamed");
    EXPECT_EQ(j[0]["actionSetPriority"], 2);
    EXPECT_EQ(j[0]["actionAutoReply"], "away");
    // The rule never set condField, so this is the default it was stored with.
    EXPECT_EQ(j[0]["condField"], "FROM");

    EXPECT_FALSE(EMStore::DeleteRule("rule-9999"));
    EXPECT_FALSE(EMStore::DeleteRule(""));
    EXPECT_FALSE(EMStore::DeleteRule(nullptr));
    EXPECT_TRUE(EMStore::DeleteRule("rule-2001"));
    EMStore::GetRulesJson(json);
    EXPECT_EQ(Str(json), "[]");
    // No Save is called here: DeleteRule itself must have written the deletion for the rule to
    // stay gone.
    Restart();
    EXPECT_EQ(S().rules.count, 0);
}

// The limit applies to adding a rule. Saving under an id already in the table takes no new slot,
// so it must still work when the table is full.
TEST_F(EMStoreRules, FullTableRefusesNewRulesOnly) {
    for (int32_t i = 0; i < kEMMaxRules; i++)
        AddRule("FROM", "CONTAINS", "x", "");
    EMRule rule;
    rule.name = Z("one too many");
    ZString error;
    EXPECT_FALSE(EMStore::SaveRule(rule, nullptr, &error));
    EXPECT_EQ(Str(error), "Too many rules");
    rule.id = S().rules.items[10].id;
    EXPECT_TRUE(EMStore::SaveRule(rule, nullptr, &error));
    EXPECT_EQ(Str(S().rules.items[10].name), "one too many");
}

} // namespace
