// The query against a python model of its description, over tables and
// queries that hypothesis draws (data/query_model.py): the model sends each
// case, the store answers, the model compares the JSON member by member.
#include "EMMailFixture.h"

#include "ZTestProcess.h"
#include "ZTestSupport.h"
#include <nlohmann/json.hpp>

namespace {

using namespace emstoretest;
using EMStoreQueryModel = StoreTest;

// get throws when the member is not a string, so a mismatch with the model's case stops the test
// instead of comparing wrong data.
ZString J(const nlohmann::json& j) {
    return Z(j.get<std::string>());
}

// Puts one drawn case in place of the last. Both tables are emptied first, or rows of earlier
// cases would turn up in the answer.
void LoadCase(const nlohmann::json& c) {
    EMStore::ClearMessages(false);
    EMStore::ClearContacts(false);
    for (const auto& row : c["messages"]) {
        EMMessage* m = EMStore::AppendMessage();
        ASSERT_NE(m, nullptr);
        m->id = J(row["id"]);
        m->accountId = J(row["accountId"]);
        m->folderId = J(row["folderId"]);
        m->threadId = J(row["threadId"]);
        m->subject = J(row["subject"]);
        m->fromName = J(row["fromName"]);
        m->fromAddr = J(row["fromAddr"]);
        m->toList = J(row["toList"]);
        m->ccList = J(row["ccList"]);
        m->snippet = J(row["snippet"]);
        m->textBody = J(row["textBody"]);
        m->stickyNote = J(row["stickyNote"]);
        m->todoNote = J(row["todoNote"]);
        m->tags = J(row["tags"]);
        // Numbers and flags convert to the type of the field they are assigned to.
        m->dateSec = row["dateSec"];
        m->sizeBytes = row["sizeBytes"];
        m->priority = row["priority"];
        m->isRead = row["isRead"];
        m->isStarred = row["isStarred"];
        m->isPinned = row["isPinned"];
        m->isTodo = row["isTodo"];
        m->todoCompleted = row["todoCompleted"];
        // Each name takes the next slot and raises the count with it, which relies on a fresh row
        // starting at 0.
        for (const auto& name : row["attachments"])
            m->attachments[m->attachmentCount++].fileName = J(name);
    }
    for (const auto& row : c["contacts"]) {
        EMContact* contact = EMStore::AppendContact();
        ASSERT_NE(contact, nullptr);
        // These two are the contact fields a case sets.
        contact->email = J(row["email"]);
        contact->isVip = row["isVip"];
    }
}

// The model must send every member named here: [] on a const object requires the key to exist.
EMMessageQuery QueryOf(const nlohmann::json& j) {
    EMMessageQuery q;
    q.accountId = J(j["accountId"]);
    q.folderId = J(j["folderId"]);
    q.tagId = J(j["tagId"]);
    q.contactEmail = J(j["contactEmail"]);
    q.searchKeyword = J(j["searchKeyword"]);
    q.searchScope = J(j["searchScope"]);
    q.unreadOnly = j["unreadOnly"];
    q.starredOnly = j["starredOnly"];
    q.hasAttachmentOnly = j["hasAttachmentOnly"];
    q.todoOnly = j["todoOnly"];
    q.groupByThread = j["groupByThread"];
    q.sortBy = J(j["sortBy"]);
    q.offset = j["offset"];
    q.limit = j["limit"];
    return q;
}

TEST_F(EMStoreQueryModel, AgreesWithThePythonModel) {
    ztest::ProcessOptions options;
    options.argv = {"/usr/bin/python3",
                    ztest::SourceDir() + "/tests/Apps/Ostrel/core/store/data/query_model.py",
                    "300"};
    // Cases come in over the child's stdout and answers go back over its stdin.
    options.pipeStdin = options.pipeStdout = true;
    ztest::Process model;
    std::string error;
    ASSERT_TRUE(model.Start(options, &error)) << error;
    std::string line, log;
    int cases = 0;
    // One case, one answer, in turn. Lines that are no case go to the log, and DONE or FAIL ends
    // the loop, as does a failed read.
    while (model.ReadLine(&line, 60000)) {
        if (line.rfind("CASE ", 0) != 0) {
            log += line + "\n";
            if (line.rfind("DONE", 0) == 0 || line.rfind("FAIL", 0) == 0) break;
            continue;
        }
        // Skips the 5 characters of "CASE ".
        nlohmann::json c = nlohmann::json::parse(line.substr(5));
        LoadCase(c);
        ZString answer;
        EMStore::QueryMessagesJson(answer, QueryOf(c["query"]));
        // The line break ends the answer.
        ASSERT_TRUE(model.WriteAll(Str(answer) + "\n"));
        cases++;
    }
    // line is the last one read, so a FAIL or a child that stopped early fails here, with its
    // other output shown.
    EXPECT_EQ(line.rfind("DONE", 0), 0u) << log;
    // A model that says DONE after a handful of cases must not count as agreement.
    EXPECT_GE(cases, 100) << log;
}

} // namespace
