// The whole update check in a child process whose trust store holds the test
// CA and whose XDG folders are temporary: replies from the local HTTPS server
// and from override files, compared as whole answer texts.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "ZTestPki.h"
#include "ZTestProcess.h"
#include "ZTestServer.h"
#include "ZTestSupport.h"
#include "ZUpdateTestPeer.h"

namespace {

using ztest::UpdateTestPeer;

const char kSiteZh[] = "https://www.brenlow.cn/ostrel/";
const char kSiteEn[] = "https://ostrel.brenlow.com/";

// What an answer says beyond the configuration.
struct Outcome {
    // True once a reply that is a JSON object was taken, whether or not it names a newer version.
    bool checkedOk;
    bool hasUpdate;
    std::string latest;
    // Taken from the reply, or else worked out from the version as major * 10000 + minor * 100 +
    // patch: 1.1.0 gives 10100.
    unsigned long long latestBuild;
    std::string download; // empty: the site URL
    std::string notes;
};

// Without a usable reply the answer repeats the running version and build, so nothing looks newer.
const Outcome kUnchecked = {false, false, "1.0.11", 10011, "", ""};

// Lets the JSON library do the escaping and cuts off the quotes it puts around the text, because
// Expected writes its own.
std::string Escape(const std::string& s) {
    std::string out = nlohmann::json(s).dump();
    return out.substr(1, out.size() - 2);
}

// The server is shared by the tests while the folders are new for each one. A reply set on the
// server stays until the next one replaces it, so each test sets its own before it runs the child.
class UpdateCheck : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        peer = UpdateTestPeer::Shared(&error);
        ASSERT_NE(peer, nullptr) << error;
        home = ztest::MakeTempDir("update-home");
        config = home + "/config";
        data = home + "/data";
        mkdir(config.c_str(), 0700);
        mkdir(data.c_str(), 0700);
        // The child's trust store for the next Run; a test can point it at another CA to have the
        // server refused.
        caFile = peer->CaFile();
    }
    void TearDown() override { ztest::RemoveTree(home); }

    // Runs the check in the child; english uses the English site of the
    // local server instead of the test base.
    std::string Run(bool english = false, const std::string& appId = "ostrel") {
        // In English the local server plays the English site and the test base is left empty, so
        // the child has to find the server from the site URL. Otherwise the site is just a text
        // that comes back in the answer.
        std::string site = english ? peer->Url("/ostrel/") : kSiteEn;
        ztest::ProcessOptions o;
        // env sets the three variables for the child alone, which leaves the test process as it
        // was. The eleven arguments after the child's path are positional and must keep the order
        // its main reads; the two fixed \"1\" values turn on the strict download check and the
        // override lookup.
        o.argv = {"/usr/bin/env",
                  "SSL_CERT_FILE=" + caFile,
                  "XDG_CONFIG_HOME=" + config,
                  "XDG_DATA_HOME=" + data,
                  ZORVA_UPDATE_CHECK_CHILD,
                  appId,
                  "Ostrel",
                  "1.0.11",
                  "10011",
                  "Ostrel",
                  kSiteZh,
                  site,
                  english ? "1" : "0",
                  "1",
                  "1",
                  english ? "" : peer->Base()};
        o.pipeStdout = true;
        ztest::Process child;
        std::string error, line;
        // EXPECT is used since ASSERT can't leave a function that returns a value. A child that
        // fails gives a text that the caller's comparison then rejects.
        EXPECT_TRUE(child.Start(o, &error)) << error;
        // One line is the whole answer: line breaks inside a value are escaped in JSON, and the
        // child ends its output with a newline.
        EXPECT_TRUE(child.ReadLine(&line, 20000));
        child.Stop();
        return line;
    }
    std::string Expected(const Outcome& o, bool english = false) {
        std::string site = english ? peer->Url("/ostrel/") : kSiteZh;
        std::string en = english ? site : kSiteEn;
        std::string base = peer->Base();
        // A refused or absent link is not an error; the answer sends the user to the site instead.
        std::string download = o.download.empty() ? site : o.download;
        auto b = [](bool v) { return v ? std::string("true") : std::string("false"); };
        // Written out as text, not built with the JSON library, so that the order and spelling of
        // the members are checked too. Several values appear under two names, such as downloadUrl
        // and url, and both must agree.
        return "{\"ok\":true,\"checkedOk\":" + b(o.checkedOk) + ",\"hasUpdate\":" + b(o.hasUpdate) +
               ",\"app\":\"ostrel\",\"version\":\"" + Escape(o.latest) +
               "\",\"currentVersion\":\"1.0.11\",\"currentVer\":\"v1.0.11\",\"latestVersion\":\"" +
               Escape(o.latest) + "\",\"latestVer\":\"v" + Escape(o.latest) +
               "\",\"build\":10011,\"latestBuild\":" + std::to_string(o.latestBuild) +
               ",\"downloadUrl\":\"" + Escape(download) + "\",\"url\":\"" + Escape(download) +
               "\",\"siteUrl\":\"" + Escape(site) + "\",\"officialUrl\":\"" + Escape(site) +
               "\",\"officialUrlZh\":\"" + kSiteZh + "\",\"officialUrlEn\":\"" + Escape(en) +
               "\",\"checkUrl\":\"" + Escape(base) +
               "/api/v1/update/check?app=ostrel&version=1.0.11&build=10011\",\"notes\":\"" +
               Escape(o.notes) + "\"}";
    }
    void WriteOverride(const std::string& folder, const std::string& text) {
        // The folder stands in single quotes for the shell, so its path must not contain one.
        std::string cmd = "mkdir -p '" + folder + "'";
        int rc = 0;
        ztest::RunCommand(cmd, "", &rc);
        ASSERT_TRUE(ztest::WriteWholeFile(folder + "/update_override.json", text));
    }

    // Not owned; the shared peer outlives the fixture.
    UpdateTestPeer* peer = nullptr;
    std::string home, config, data, caFile;
};

struct ReplyCase {
    const char* name;
    std::string reply;
    Outcome outcome;
};

// The server test and the override file test both use this table, which holds the two sources to
// the same rules.
std::vector<ReplyCase> ReplyCases() {
    const std::string dl = "https://download.brenlow.com/ostrel-2.0.0.tar.gz";
    // The child runs as 1.0.11, build 10011, so 1.0.12 counts as newer with 10012 and 1.0.5 as
    // older with 10005. A build of the wrong type is passed over and the number comes from the
    // version. Empty or mistyped members give way to their second name, as notes 5 does to
    // changelog. A refused link leaves the update itself standing, only with the site as its
    // download. Valid JSON that is not an object counts as no reply.
    return {
        {"version text only", R"({"version":"v1.1.0"})", {true, true, "1.1.0", 10100, "", ""}},
        {"same build", R"({"build":10011})", {true, false, "1.0.11", 10011, "", ""}},
        {"fractional build ignored",
         R"({"version":"1.0.12","build":1.5})",
         {true, true, "1.0.12", 10012, "", ""}},
        {"string build ignored",
         R"({"version":"1.0.12","build":"20000"})",
         {true, true, "1.0.12", 10012, "", ""}},
        {"fallback members",
         R"({"version":"","latest_version":"2.0.0","latest_build":20000,"download_url":"","url":")" +
             dl + R"(","notes":5,"changelog":"fixes"})",
         {true, true, "2.0.0", 20000, dl, "fixes"}},
        {"older version", R"({"latest_version":"1.0.5"})", {true, false, "1.0.5", 10005, "", ""}},
        {"bare v", R"({"version":"v"})", {true, false, "1.0.0", 10000, "", ""}},
        {"subdomain link",
         R"({"version":"2.0.0","url":"https://eu.dl.brenlow.cn/o.tgz"})",
         {true, true, "2.0.0", 20000, "https://eu.dl.brenlow.cn/o.tgz", ""}},
        {"http link",
         R"({"version":"2.0.0","url":"http://download.brenlow.com/x"})",
         {true, true, "2.0.0", 20000, "", ""}},
        {"user info",
         R"({"version":"2.0.0","url":"https://u@download.brenlow.com/x"})",
         {true, true, "2.0.0", 20000, "", ""}},
        {"space",
         R"({"version":"2.0.0","url":"https://download.brenlow.com/a b"})",
         {true, true, "2.0.0", 20000, "", ""}},
        {"look-alike prefix",
         R"({"version":"2.0.0","url":"https://evildownload.brenlow.com/x"})",
         {true, true, "2.0.0", 20000, "", ""}},
        {"look-alike suffix",
         R"({"version":"2.0.0","url":"https://download.brenlow.com.evil.net/x"})",
         {true, true, "2.0.0", 20000, "", ""}},
        {"port",
         R"({"version":"2.0.0","url":"https://download.brenlow.com:8443/x"})",
         {true, true, "2.0.0", 20000, "", ""}},
        {"any https host",
         R"({"version":"2.0.0","url":"https://example.org/x"})",
         {true, true, "2.0.0", 20000, "", ""}},
        {"byte-order mark",
         "\xEF\xBB\xBF{\"version\":\"1.2.0\",\"notes\":\"a\\\"b\\nc\"}",
         {true, true, "1.2.0", 10200, "", "a\"b\nc"}},
        {"array", "[1,2]", kUnchecked},
        {"string", "\"1.2.0\"", kUnchecked},
        {"not JSON", "version=2.0.0", kUnchecked},
    };
}

TEST_F(UpdateCheck, RepliesFromTheServer) {
    for (const ReplyCase& c : ReplyCases()) {
        ASSERT_TRUE(peer->SetReply(c.reply));
        std::string answer = Run();
        EXPECT_EQ(answer, Expected(c.outcome)) << c.name;
        // Equality alone would let a syntax slip made both in Expected and in the answer go by, so
        // a parser has its say as well.
        EXPECT_TRUE(nlohmann::json::accept(answer)) << c.name;
    }
    EXPECT_EQ(peer->LastTarget(), "/api/v1/update/check?app=ostrel&version=1.0.11&build=10011");
}

TEST_F(UpdateCheck, RepliesFromAnOverrideFile) {
    // With status 500 a fall back to the network would leave the answer unchecked, so the cases
    // that expect a checked one show that the file was used.
    ASSERT_TRUE(peer->SetReply("", 500)); // the network must not be asked
    for (const ReplyCase& c : ReplyCases()) {
        WriteOverride(config + "/Ostrel", c.reply);
        EXPECT_EQ(Run(), Expected(c.outcome)) << c.name;
    }
}

// The bodies offer 9.0.0 so that reading one in spite of its status would show up as an update.
TEST_F(UpdateCheck, FailuresLeaveItUnchecked) {
    const struct {
        const char* name;
        std::string reply;
        int status;
    } cases[] = {
        {"500", R"({"version":"9.0.0"})", 500},
        {"404", R"({"version":"9.0.0"})", 404},
        {"empty body", "", 200},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(peer->SetReply(c.reply, c.status));
        EXPECT_EQ(Run(), Expected(kUnchecked)) << c.name;
    }
    // A trust store without the test CA: the certificate is refused.
    ztest::TlsTestPki other;
    std::string error;
    ASSERT_TRUE(other.Make(&error)) << error;
    ASSERT_TRUE(peer->SetReply(R"({"version":"9.0.0"})"));
    // The server keeps its certificate and sends a good reply; only the child's trust changes, so
    // a checked answer could only come from a skipped verification.
    caFile = other.Path("ca.pem");
    EXPECT_EQ(Run(), Expected(kUnchecked)) << "untrusted";
}

// The folders an override is looked for in, and one it is not.
TEST_F(UpdateCheck, OverrideFolders) {
    // The network offers the running version and the file 3.0.0, so the answer tells which of the
    // two was read.
    ASSERT_TRUE(peer->SetReply(R"({"version":"1.0.11"})"));
    const Outcome used = {true, true, "3.0.0", 30000, "", ""};
    const Outcome network = {true, false, "1.0.11", 10011, "", ""};
    // The config and data folders are searched under both Ostrel and ostrel, but the Brenlow
    // folder only under Ostrel. A file placed directly in a base folder is not picked up.
    const struct {
        std::string folder;
        const Outcome& outcome;
    } cases[] = {
        {config + "/Ostrel", used},
        {data + "/Ostrel", used},
        {data + "/Brenlow/Ostrel", used},
        {config + "/ostrel", used},
        {data + "/ostrel", used},
        {data + "/Brenlow/ostrel", network},
        {config, network},
        {data + "/Brenlow", network},
    };
    for (const auto& c : cases) {
        WriteOverride(c.folder, R"({"version":"3.0.0"})");
        EXPECT_EQ(Run(), Expected(c.outcome)) << c.folder;
        // A file left behind would answer for the next case and make a folder that is not searched
        // look as if it were.
        ztest::RemoveTree(c.folder);
    }
}

TEST_F(UpdateCheck, OverrideSizeLimit) {
    ASSERT_TRUE(peer->SetReply(R"({"version":"1.0.11"})"));
    std::string body = R"({"version":"3.0.0"})";
    // The body has 19 bytes and is padded with 65517 spaces to 65536. Spaces after the object are
    // still valid JSON, so size is the only difference between the two runs. One byte more and the
    // file is passed over, and the network answers.
    WriteOverride(config + "/Ostrel", body + std::string(65536 - body.size(), ' '));
    EXPECT_EQ(Run(), Expected({true, true, "3.0.0", 30000, "", ""})) << "65536 bytes";
    WriteOverride(config + "/Ostrel", body + std::string(65537 - body.size(), ' '));
    EXPECT_EQ(Run(), Expected({true, false, "1.0.11", 10011, "", ""})) << "65537 bytes";
}

// In English the server is the English site's origin.
TEST_F(UpdateCheck, EnglishAsksTheEnglishSite) {
    ASSERT_TRUE(peer->SetReply(R"({"version":"1.1.0"})"));
    // The site URL ends in /ostrel/, but the request has to go to /api at the server's root. The
    // recorded target below shows that the site's path was dropped.
    EXPECT_EQ(Run(true), Expected({true, true, "1.1.0", 10100, "", ""}, true));
    EXPECT_EQ(peer->LastTarget(), "/api/v1/update/check?app=ostrel&version=1.0.11&build=10011");
}

} // namespace
