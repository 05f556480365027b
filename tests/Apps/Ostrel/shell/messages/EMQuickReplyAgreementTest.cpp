// Where replies go, end to end: mail a user really gets (delivered by
// dovecot, synced), answered from the reader's quick reply box
// ("em.quickReply", sent through aiosmtpd), and the composer's Reply and
// Reply all (the page's own module, run by node on the details
// "em.messageDetail" gives). python3's email package reads the addresses
// of both; they must be the same, and the ones the rule names.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "EMAccountCommands.h"
#include "EMBridgeFixture.h"
#include "EMMessageCommands.h"
#include "ZTestAiosmtpd.h"
#include "ZTestDovecot.h"
#include <nlohmann/json.hpp>

namespace {

using Addresses = std::vector<std::string>;

struct ReplyCase {
    const char* subject;
    const char* headers; // From, Reply-To, To, Cc as the mail has them
    Addresses to, cc;    // a reply: its To (the Cc is empty)
    Addresses allCc;     // a reply to all: the same To, and this Cc
};

constexpr char kNoOne[] = "没有可回复的收件人：除了您自己的地址，原邮件没有发件人或收件人";

// Nobody to answer: an empty To, for both.
const ReplyCase kCases[] = {
    {"Shop notice",
     "From: Shop <noreply@shop.test>\r\nReply-To: Customer Care <care@shop.test>\r\n"
     "To: alice@mail.test\r\n",
     {"care@shop.test"},
     {},
     {}},
    {"List post",
     "From: Poster <poster@uni.test>\r\nReply-To: dev@lists.uni.test\r\n"
     "To: dev@lists.uni.test\r\nCc: carl@uni.test\r\n",
     {"dev@lists.uni.test"},
     {},
     {"carl@uni.test"}},
    {"User in Cc",
     "From: Bob <bob@mail.test>\r\nTo: Carl <carl@mail.test>\r\n"
     "Cc: alice@mail.test, Dee <dee@mail.test>\r\n",
     {"bob@mail.test"},
     {},
     {"carl@mail.test", "dee@mail.test"}},
    {"Own message",
     "From: Alice <alice@mail.test>\r\nTo: Xu <xu@mail.test>\r\nCc: yan@mail.test\r\n",
     {"xu@mail.test"},
     {},
     {"yan@mail.test"}},
    {"Own to herself",
     "From: alice@mail.test\r\nTo: alice@mail.test, Alice W <alice.w@work.test>\r\n",
     {},
     {},
     {}},
    {"Reply-To the user",
     "From: Bob <bob@mail.test>\r\nReply-To: alice@mail.test\r\n"
     "To: alice@mail.test\r\n",
     {"bob@mail.test"},
     {},
     {}},
    {"Two Reply-To",
     "From: Bob <bob@mail.test>\r\nReply-To: a@mail.test, \"Lee, Sam\" <sam@mail.test>\r\n"
     "To: alice@mail.test\r\n",
     {"a@mail.test", "sam@mail.test"},
     {},
     {}},
    {"Empty Reply-To",
     "From: Bob <bob@mail.test>\r\nReply-To: \r\nTo: alice@mail.test\r\n"
     "Cc: carl@mail.test\r\n",
     {"bob@mail.test"},
     {},
     {"carl@mail.test"}},
    {"Second account and twice",
     "From: Bob <BOB@mail.test>\r\n"
     "To: alice.w@work.test, carl@mail.test, bob@mail.test\r\n"
     "Cc: ALICE@MAIL.TEST, Carl <CARL@mail.test>\r\n",
     {"bob@mail.test"},
     {},
     {"carl@mail.test"}},
    {"Encoded names",
     "From: =?UTF-8?B?5ZGo5piO6L+c?= <zhou@mail.test>\r\nTo: alice@mail.test\r\n"
     "Cc: =?UTF-8?B?5p6X5r6I?= <lin@mail.test>\r\n",
     {"zhou@mail.test"},
     {},
     {"lin@mail.test"}},
    // Names holding characters that mean something in an address list
    // stay names: quoted, a backslash escaped.
    {"Names with specials",
     "From: \"Bob :-(\" <bob@mail.test>\r\nTo: alice@mail.test, \"[Ext] Lee\" <lee@mail.test>\r\n"
     "Cc: \"Kim (Sales\" <kim@mail.test>, \"Back\\\\slash\" <bs@mail.test>,\r\n"
     " \"Ops: Tier 1\" <ops@mail.test>\r\n",
     {"bob@mail.test"},
     {},
     {"lee@mail.test", "kim@mail.test", "bs@mail.test", "ops@mail.test"}},
    // A Reply-To with no address in it counts as absent; of several
    // mailboxes, those with an address are kept.
    {"Reply-To a name alone",
     "From: Shop <noreply@shop.test>\r\nReply-To: Customer Care\r\nTo: alice@mail.test\r\n",
     {"noreply@shop.test"},
     {},
     {}},
    {"Reply-To names and an address",
     "From: Shop <noreply@shop.test>\r\nReply-To: Customer Care, Sales <sales@shop.test>, Desk\r\n"
     "To: alice@mail.test\r\nCc: Team\r\n",
     {"sales@shop.test"},
     {},
     {}},
};

// [[to, cc], ...] for each header block: the (name, lower-case address)
// pairs python's email package reads.
const char kReadAddresses[] = R"(
import json, sys
from email import message_from_string, policy
out = []
for block in json.load(sys.stdin):
    m = message_from_string(block + '\r\n', policy=policy.default)
    out.append([[[a.display_name, a.addr_spec.lower()] for a in (m[h].addresses if m[h] else [])]
                for h in ('To', 'Cc')])
json.dump(out, sys.stdout)
)";

// The composer's rule, from the page's module, on each [details, all,
// the user's addresses]: {to, cc} as the composer's fields get them.
const char kComposerRule[] = R"(
import { readFileSync } from 'node:fs';
import { pathToFileURL } from 'node:url';
const input = JSON.parse(readFileSync(0, 'utf8'));
const { replyRecipients } = await import(pathToFileURL(input.module));
process.stdout.write(JSON.stringify(input.cases.map(([m, all, self]) => replyRecipients(m, { all, self }))));
)";

class EMQuickReplyAgreement : public EMBridgeFixture {
protected:
    void SetUp() override {
        EMBridgeFixture::SetUp();
        EMJobSetCancelHooks(EMJobCancelHooks());
        std::string error;
        ztest::DovecotOptions d;
        d.users = {{"alice", "s3cret"}};
        ASSERT_TRUE(dovecot.Start(ztest::DovecotSpec(d), &error)) << error;
        ztest::AiosmtpdOptions s;
        s.users = {{"alice", "s3cret"}};
        ASSERT_TRUE(smtp.Start(ztest::AiosmtpdSpec(s), &error)) << error;
    }

    std::string SaveAccount(const char* email) {
        nlohmann::json a = {{"email", email},           {"recvHost", "127.0.0.1"},
                            {"recvProto", 0},           {"recvPort", dovecot.Port(0)},
                            {"recvSecurity", 2},        {"smtpHost", "127.0.0.1"},
                            {"smtpPort", smtp.Port(0)}, {"smtpSecurity", 2},
                            {"username", "alice"},      {"passwordOrToken", "s3cret"}};
        nlohmann::json r = Call(EMBridge::CmdSaveAccount, a.dump());
        EXPECT_EQ(r["t"], "res") << r.dump().substr(0, 300);
        return r["r"]["accountId"];
    }

    void Deliver(const ReplyCase& c) {
        int code = -1;
        std::string out =
            ztest::Doveadm(dovecot, "save -u alice -m INBOX",
                           std::string(c.headers) + "Subject: " + c.subject + "\r\nMessage-ID: <" +
                               std::to_string(++sent) + "@mail.test>\r\n\r\nHello\r\n",
                           &code);
        ASSERT_EQ(code, 0) << out;
    }

    // Subject -> message id, of the inbox.
    std::map<std::string, std::string> Inbox() {
        nlohmann::json q = Call(EMBridge::CmdQueryMessages, R"({"folderId":"INBOX","limit":0})");
        std::map<std::string, std::string> ids;
        for (const nlohmann::json& item : q["r"]["items"])
            ids[item["subject"]] = item["id"];
        return ids;
    }

    static nlohmann::json Python(const char* script, const nlohmann::json& in) {
        int code = -1;
        std::string out = ztest::RunPython(script, in.dump(), &code);
        EXPECT_EQ(code, 0) << out;
        return code == 0 ? nlohmann::json::parse(out) : nlohmann::json::array();
    }

    nlohmann::json Node(const char* script, const nlohmann::json& in) {
        std::string path = folder + "/composer-rule.mjs";
        FILE* f = fopen(path.c_str(), "w");
        EXPECT_TRUE(f);
        if (!f) return nlohmann::json::array();
        fputs(script, f);
        fclose(f);
        int code = -1;
        // The page's modules are plain .js files of ES modules.
        std::string out =
            ztest::RunCommand("node --experimental-default-type=module " + path, in.dump(), &code);
        EXPECT_EQ(code, 0) << out;
        return code == 0 ? nlohmann::json::parse(out) : nlohmann::json::array();
    }

    int sent = 0;
    ztest::TestServer dovecot, smtp;
};

Addresses AddressesOf(const nlohmann::json& pairs) {
    Addresses out;
    for (const nlohmann::json& p : pairs)
        out.push_back(p[1]);
    return out;
}

TEST_F(EMQuickReplyAgreement, QuickReplyGoesWhereTheComposersReplyGoes) {
    std::string alice = SaveAccount("alice@mail.test");
    SaveAccount("alice.w@work.test"); // the user's other account
    for (const ReplyCase& c : kCases)
        Deliver(c);
    // A sync takes ten new messages at most.
    for (int round = 0; round < 2; round++) {
        nlohmann::json s = Call(EMBridge::CmdSyncAccount, "{\"accountId\":\"" + alice + "\"}");
        ASSERT_EQ(s["t"], "res") << s.dump().substr(0, 400);
    }
    std::map<std::string, std::string> inbox = Inbox();
    nlohmann::json self = nlohmann::json::array({"alice@mail.test", "alice.w@work.test"});

    // Both paths for every case: the details the composer starts from, and
    // what the quick reply delivered (or why it refused).
    nlohmann::json composer = {
        {"module", ztest::SourceDir() + "/Apps/Ostrel/web/js/mail/compose-model.js"},
        {"cases", nlohmann::json::array()}};
    nlohmann::json delivered = nlohmann::json::array();
    std::vector<std::string> refusals;
    for (const ReplyCase& c : kCases)
        for (bool all : {false, true}) {
            SCOPED_TRACE(std::string(c.subject) + (all ? " (all)" : ""));
            ASSERT_EQ(inbox.count(c.subject), 1u);
            std::string id = inbox[c.subject];
            nlohmann::json d =
                Call(EMBridge::CmdMessageDetail, "{\"id\":\"" + id + "\",\"markRead\":false}");
            ASSERT_EQ(d["t"], "res");
            composer["cases"].push_back({d["r"]["message"], all, self});
            size_t before = ztest::AiosmtpdDeliveries(smtp).size();
            nlohmann::json q =
                Call(EMBridge::CmdQuickReply,
                     nlohmann::json{{"id", id}, {"replyText", "Danke"}, {"replyAll", all}}.dump());
            std::vector<ztest::SmtpDelivery> got = ztest::AiosmtpdDeliveries(smtp);
            if (q["t"] != "res") {
                refusals.push_back(q.value("e", ""));
                EXPECT_EQ(got.size(), before) << "a refused reply sends nothing";
                delivered.push_back(""); // no To, no Cc
                continue;
            }
            refusals.push_back("");
            ASSERT_EQ(got.size(), before + 1);
            const ztest::SmtpDelivery& mail = got.back();
            delivered.push_back(mail.message.substr(0, mail.message.find("\r\n\r\n") + 2));
            Addresses envelope = mail.rcptTos;
            for (std::string& a : envelope)
                for (char& ch : a)
                    ch = char(tolower(uint8_t(ch)));
            Addresses expect = c.to;
            if (all) expect.insert(expect.end(), c.allCc.begin(), c.allCc.end());
            EXPECT_EQ(envelope, expect) << "the envelope";
        }

    nlohmann::json quick = Python(kReadAddresses, delivered);
    nlohmann::json rule = Node(kComposerRule, composer);
    ASSERT_EQ(rule.size(), delivered.size());
    nlohmann::json blocks = nlohmann::json::array();
    for (const nlohmann::json& r : rule)
        blocks.push_back("To: " + r["to"].get<std::string>() +
                         "\r\nCc: " + r["cc"].get<std::string>() + "\r\n");
    nlohmann::json composed = Python(kReadAddresses, blocks);
    ASSERT_EQ(quick.size(), delivered.size());
    ASSERT_EQ(composed.size(), delivered.size());

    size_t at = 0;
    for (const ReplyCase& c : kCases)
        for (bool all : {false, true}) {
            SCOPED_TRACE(std::string(c.subject) + (all ? " (all)" : ""));
            Addresses cc = all ? c.allCc : c.cc;
            EXPECT_EQ(AddressesOf(quick[at][0]), c.to) << "the quick reply's To";
            EXPECT_EQ(AddressesOf(quick[at][1]), cc) << "the quick reply's Cc";
            EXPECT_EQ(composed[at], quick[at]) << "the composer's fields, names and all";
            EXPECT_EQ(refusals[at], c.to.empty() ? kNoOne : "");
            at++;
        }
    // The names travel too: the shop's desk and a name in Chinese.
    EXPECT_EQ(quick[0][0][0][0], "Customer Care");
    EXPECT_EQ(quick[2 * 9][0][0][0], "周明远");
}

} // namespace
