// Compose arguments, the MIME table, staging and the compose commands,
// checked against coreutils (sha256sum, base64, truncate).
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "EMBridgeFixture.h"
#include "EMCompose.h"
#include "EMComposeArgs.h"
#include "EMComposeCommands.h"
#include "EMMessage.h"
#include "EMMimeWriter.h"
#include "EMStore.h"
#include "ZThread.h"
#include <nlohmann/json.hpp>

namespace {

// Checks attachment handling by giving the same files to the bridge and to outside tools and
// comparing the results. The usual path is to write a file with MakeFile, authorise its path, put
// it into attachmentPaths as JSON and let ParseComposeArgs fill an EMCompose with digest, Base64,
// size and type. Authorising has to come before parsing, as a path that was not authorised is
// refused. Shell supplies the expected values: it strips trailing newlines and blanks so output
// compares directly, and records a failure on a non-zero exit without stopping the test.
std::string Shell(const std::string& command) {
    int code = -1;
    std::string out = ztest::RunCommand(command, "", &code);
    EXPECT_EQ(code, 0) << command;
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

// Returns the text with its quotes and escapes, so callers add none of their own. The text must be
// valid UTF-8, since dump throws otherwise.
std::string JsonString(const std::string& text) {
    return nlohmann::json(text).dump();
}

// The trailing underscore keeps the fixture's name apart from the EMCompose type that the tests
// use.
class EMCompose_ : public EMBridgeFixture {
protected:
    void SetUp() override {
        EMBridgeFixture::SetUp();
        // The accounts named in the tests, such as acc-work, come from this workspace. A fatal
        // failure here makes gtest skip the test body.
        ASSERT_TRUE(EMStore::ProvisionDemoWorkspace());
    }
    std::string MakeFile(const std::string& name, const std::string& content) {
        std::string path = folder + "/" + name;
        // The temporary stream closes at the end of the statement, so the file is complete before
        // its path is returned. Binary mode and the string's own length keep NUL bytes intact.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
};

// A match may stand anywhere in the name and ignores case, and the first table entry that fits
// wins. So "db.mdb" counts as text through its ".md", and "a.png.pdf" is a PNG because that entry
// is tried before the PDF one.
TEST(EMComposeMime, SubstringTableInItsOrder) {
    const char* cases[][2] = {
        {"photo.PNG", "image/png"},       {"a.jpeg", "image/jpeg"},
        {"a.jpg", "image/jpeg"},          {"x.gif", "image/gif"},
        {"x.webp", "image/webp"},         {"report.pdf", "application/pdf"},
        {"notes.md", "text/plain"},       {"db.mdb", "text/plain"},
        {"run.log", "text/plain"},        {"t.csv", "text/csv"},
        {"d.json", "application/json"},   {"z.zip", "application/zip"},
        {"w.docx", "application/msword"}, {"s.xlsx", "application/vnd.ms-excel"},
        {"a.png.pdf", "image/png"},       {"bin", "application/octet-stream"},
        {"", "application/octet-stream"},
    };
    for (auto& c : cases)
        EXPECT_STREQ(EMBridge::MimeTypeForFileName(c[0]), c[1]) << c[0];
}

// A value of the wrong JSON type is not an error but leaves the default: the string "9" gives
// meetingEndSec 0, and the number 1 gives separateSend false.
TEST_F(EMCompose_, ScalarsAndDefaults) {
    EMCompose c;
    ZString error;
    ASSERT_TRUE(EMBridge::ParseComposeArgs(
        R"({"accountId":"acc-work","toList":"a@x.org","subject":"S","priority":1,
            "requestReceipt":true,"scheduledSendSec":1700000000,"meetingEndSec":"9","separateSend":1})",
        &c, &error));
    EXPECT_STREQ(c.accountId.CStr(), "acc-work");
    EXPECT_STREQ(c.subject.CStr(), "S");
    EXPECT_EQ(c.priority, 1);
    EXPECT_TRUE(c.requestReceipt);
    EXPECT_FALSE(c.separateSend); // another type gives the default
    EXPECT_EQ(c.scheduledSendSec, 1700000000);
    EXPECT_EQ(c.meetingEndSec, 0);
    EMCompose d;
    // Text that is not JSON also succeeds and leaves every field checked here at its default, so
    // true from ParseComposeArgs does not prove that the arguments were readable.
    ASSERT_TRUE(EMBridge::ParseComposeArgs("not json", &d, &error));
    EXPECT_EQ(d.priority, 3);
    EXPECT_EQ(d.attachmentCount, 0);
}

TEST_F(EMCompose_, AuthorisedFilesMatchSha256sumAndBase64) {
    // The explicit length 12 keeps the bytes after the NUL, which a plain C string would drop; the
    // digest and size then show that the file is not read as text.
    std::string a = MakeFile("a.txt", std::string("hello\0world\n", 12));
    std::string b = MakeFile("b,c.pdf", std::string(100000, 'q'));
    EMBridge::AuthorizeAttachmentPath(a.c_str());
    EMBridge::AuthorizeAttachmentPath(b.c_str());
    EMCompose c;
    ZString error;
    // Splitting at the bars gives a, " ,", b and an empty tail. The two blank pieces are dropped,
    // which leaves 2 attachments, and the comma inside "b,c.pdf" stays part of the name because
    // bars separate this list.
    std::string args = "{\"attachmentPaths\":" + JsonString(a + "| ,|" + b + "|") + "}";
    ASSERT_TRUE(EMBridge::ParseComposeArgs(args.c_str(), &c, &error)) << error.CStr();
    ASSERT_EQ(c.attachmentCount, 2);
    const std::string paths[] = {a, b};
    for (int i = 0; i < 2; ++i) {
        const EMAttachment& at = c.attachments[i];
        EXPECT_EQ(std::string(at.sha256.CStr()),
                  Shell("sha256sum '" + paths[i] + "' | cut -d' ' -f1"));
        EXPECT_EQ(std::string(at.dataBase64.CStr()), Shell("base64 -w0 '" + paths[i] + "'"));
        EXPECT_EQ(std::string(at.localPath.CStr()), paths[i]);
    }
    EXPECT_STREQ(c.attachments[1].fileName.CStr(), "b,c.pdf");
    EXPECT_STREQ(c.attachments[1].mimeType.CStr(), "application/pdf");
    EXPECT_EQ(c.attachments[0].sizeBytes, 12u);
}

// Files are read, hashed and encoded piece by piece: sizes around the
// piece length must give the whole file's Base64 and digest, and the sent
// message's parts must decode to the files.
TEST_F(EMCompose_, PiecewiseReadsGiveTheWholeFilesAndTheirMessageParts) {
    // A full piece of 196608 bytes is divisible by 3 and so becomes 262144 Base64 characters
    // without padding; pieces can then be joined as they are. One byte less or more must end in
    // "=" or "==", and the last size needs three full pieces and a fourth of one byte.
    const int sizes[] = {1, 2, 196607, 196608, 196609, 3 * 196608 + 1};
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::string list, pyPaths;
    for (int size : sizes) {
        std::string content(size_t(size), '\0');
        for (char& ch : content)
            ch = char(random());
        std::string path = MakeFile("p" + std::to_string(size) + ".bin", content);
        EMBridge::AuthorizeAttachmentPath(path.c_str());
        list += (list.empty() ? "" : "|") + path;
        pyPaths += " '" + path + "'";
    }
    EMCompose c;
    ZString error;
    std::string args = "{\"attachmentPaths\":" + JsonString(list) + "}";
    ASSERT_TRUE(EMBridge::ParseComposeArgs(args.c_str(), &c, &error)) << error.CStr();
    ASSERT_EQ(c.attachmentCount, 6);
    EMMessage m;
    m.fromAddr = ZString::FromCString("me@example.org");
    m.toList = ZString::FromCString("you@example.org");
    m.textBody = ZString::FromCString("files");
    for (int i = 0; i < c.attachmentCount; i++)
        EMAttachment::Assign(m.attachments[i], c.attachments[i]);
    m.attachmentCount = c.attachmentCount;
    // An empty result is how BuildEml reports failure; the reason is then in error.
    ZBytes eml = EMMime::BuildEml(m, &error);
    ASSERT_GT(eml.Size(), 0) << error.CStr();
    std::string emlPath = folder + "/sent.eml";
    std::ofstream(emlPath, std::ios::binary)
        .write(reinterpret_cast<const char*>(eml.Data()), eml.Size());
    // Per file: its SHA-256 and Base64; per attachment part: its name and
    // the SHA-256 of what it decodes to.
    const char* script = R"(
import base64, email, email.policy, hashlib, json, sys
files = [open(p, 'rb').read() for p in sys.argv[2:]]
msg = email.message_from_bytes(open(sys.argv[1], 'rb').read(), policy=email.policy.default)
parts = [[a.get_filename(), hashlib.sha256(a.get_payload(decode=True)).hexdigest()]
         for a in msg.iter_attachments()]
print(json.dumps({'sha': [hashlib.sha256(f).hexdigest() for f in files],
                  'b64': [base64.b64encode(f).decode() for f in files], 'parts': parts}))
)";
    std::string check = MakeFile("check.py", script);
    // With exceptions turned off, unreadable output gives a discarded value, which the is_object
    // check below turns into a test failure. The file paths follow in the order of sizes, so index
    // i means the same file in the script's lists and in c.attachments.
    nlohmann::json py = nlohmann::json::parse(
        Shell("python3 '" + check + "' '" + emlPath + "'" + pyPaths), nullptr, false);
    ASSERT_TRUE(py.is_object());
    ASSERT_EQ(py["parts"].size(), 6u);
    for (int i = 0; i < 6; i++) {
        const EMAttachment& a = c.attachments[i];
        EXPECT_EQ(a.sizeBytes, uint64_t(sizes[i]));
        EXPECT_EQ(py["sha"][i], a.sha256.CStr()) << sizes[i];
        EXPECT_EQ(py["b64"][i], a.dataBase64.CStr()) << sizes[i];
        EXPECT_EQ(py["parts"][i][0], a.fileName.CStr());
        // Comparing the decoded part with the digest taken at parse time covers the whole way from
        // the file on disk to the written message.
        EXPECT_EQ(py["parts"][i][1], a.sha256.CStr()) << sizes[i];
    }
}

// The limit is inclusive: 50 × 1024 × 1024 = 52428800 bytes pass and one byte more is refused. The
// size and read errors name the file without its folder.
TEST_F(EMCompose_, RefusalsAreClearTexts) {
    std::string exact = folder + "/exact.bin", over = folder + "/over.bin";
    // truncate sets the length without writing data, so the two large files are made quickly.
    Shell("truncate -s 52428800 '" + exact + "' && truncate -s 52428801 '" + over + "'");
    EMBridge::AuthorizeAttachmentPath(exact.c_str());
    EMBridge::AuthorizeAttachmentPath(over.c_str());
    std::string gone = folder + "/gone.txt";
    // Authorised but never created, so this case gets past the permission check and fails at
    // reading; typed.txt is the reverse case, refused for want of authorisation.
    EMBridge::AuthorizeAttachmentPath(gone.c_str());
    struct Case {
        std::string paths;
        bool ok;
        const char* error;
    } cases[] = {
        {exact, true, ""},
        {over, false, "附件超过 50 MB 大小限制: over.bin"},
        {folder + "/typed.txt", false, "未授权的附件路径 (必须通过文件选择器添加)"},
        {gone, false, "无法读取附件文件: gone.txt"},
    };
    for (const Case& k : cases) {
        EMCompose c;
        ZString error;
        std::string args = "{\"attachmentPaths\":" + JsonString(k.paths) + "}";
        EXPECT_EQ(EMBridge::ParseComposeArgs(args.c_str(), &c, &error), k.ok) << k.paths;
        EXPECT_STREQ(error.CStr(), k.error);
    }
    // Through the command the same refusal arrives as the code EPERM.
    nlohmann::json e = Call(EMBridge::CmdSendMail, "{\"attachmentPaths\":\"/etc/passwd\"}");
    EXPECT_EQ(e["c"], "EPERM");
}

// The characters ":" and "?" each become "_" in the stored name. The file on disk also gets a
// "draft_" prefix and a middle part that sets two stagings of one name apart.
TEST_F(EMCompose_, StagingNamesWritesAndAuthorises) {
    nlohmann::json e = Call(EMBridge::CmdStageComposeAttachment,
                            R"({"fileName":"a:b?.txt","base64Data":"aGVsbG8="})");
    ASSERT_EQ(e["t"], "res") << e.dump();
    EXPECT_EQ(e["r"]["fileName"], "a_b_.txt");
    EXPECT_EQ(e["r"]["sizeBytes"], 5);
    std::string path = e["r"]["path"];
    std::string base = path.substr(path.rfind('/') + 1);
    EXPECT_EQ(base.rfind("draft_", 0), 0u);
    // The nine characters are the joining "_" and the eight of "a_b_.txt".
    EXPECT_EQ(base.substr(base.size() - 9), "_a_b_.txt");
    // Mode 600 lets only the file's owner read or write the staged draft.
    EXPECT_EQ(Shell("stat -c %a '" + path + "'"), "600");
    std::string content;
    ASSERT_TRUE(ztest::ReadFile(path, &content));
    EXPECT_EQ(content, "hello");
    // Two stagings of one name in the same moment are both kept.
    nlohmann::json f = Call(EMBridge::CmdStageComposeAttachment,
                            R"({"fileName":"a:b?.txt","base64Data":"d29ybGQ="})");
    std::string second = f["r"]["path"];
    EXPECT_NE(second, path);
    // Reads the first file again: had the second staging reused its path, it would now hold
    // "world".
    ASSERT_TRUE(ztest::ReadFile(path, &content));
    EXPECT_EQ(content, "hello");
    EMCompose c;
    ZString error;
    // Neither path was passed to AuthorizeAttachmentPath, so parsing succeeds only because staging
    // authorises what it writes. With no bar in the list, the comma separates the paths.
    std::string args = "{\"attachmentPaths\":" + JsonString(path + "," + second) + "}";
    ASSERT_TRUE(EMBridge::ParseComposeArgs(args.c_str(), &c, &error)) << error.CStr();
    EXPECT_EQ(c.attachmentCount, 2);
    struct Case {
        const char* args;
        const char* code;
    } refusals[] = {
        {R"({"fileName":"","base64Data":"aGVsbG8="})", "EINVAL"},
        {R"({"fileName":"x"})", "EINVAL"},
    };
    for (const Case& k : refusals)
        EXPECT_EQ(Call(EMBridge::CmdStageComposeAttachment, k.args)["c"], k.code);
}

TEST_F(EMCompose_, StagingLimitIsFiftyMebibytes) {
    // The -w0 option keeps the Base64 on one line; a raw line break inside a JSON string would
    // make the arguments invalid.
    std::string exact = Shell("head -c 52428800 /dev/zero | base64 -w0");
    nlohmann::json e = Call(EMBridge::CmdStageComposeAttachment,
                            "{\"fileName\":\"big.bin\",\"base64Data\":\"" + exact + "\"}");
    EXPECT_EQ(e["r"]["sizeBytes"], 52428800);
    exact += "AAAA"; // three bytes more
    e = Call(EMBridge::CmdStageComposeAttachment,
             "{\"fileName\":\"big.bin\",\"base64Data\":\"" + exact + "\"}");
    EXPECT_EQ(e["c"], "ETOOBIG");
    EXPECT_EQ(e["e"], "附件超过 50 MB 大小限制");
}

TEST(EMComposeStaging, SafeNameCutsOnACharacterBoundary) {
    std::string name = "a";
    for (int i = 0; i < 100; ++i)
        name += "\xC3\xA9"; // é
    ZString out;
    EMBridge::StagedSafeName(out, name.c_str());
    // The input has 1 + 100 × 2 = 201 bytes. The result is "a" and 59 whole é, 1 + 59 × 2 = 119; a
    // cut at 120 would leave half of the sixtieth.
    EXPECT_EQ(out.Length(), 119);
    // The helper has its own fallback for an empty name, although the staging command answers
    // EINVAL to one.
    EMBridge::StagedSafeName(out, "");
    EXPECT_STREQ(out.CStr(), "dropped.bin");
    EMBridge::StagedSafeName(out, "\"*/:<>?\\|");
    EXPECT_STREQ(out.CStr(), "_________");
    // U+202E makes the text after it display from right to left, so this .exe would look like a
    // .jpg. Each such control character becomes a single "_", though it takes three bytes in
    // UTF-8.
    EMBridge::StagedSafeName(out, "photo.jpg\u202Egpj.exe\u2066");
    EXPECT_STREQ(out.CStr(), "photo.jpg_gpj.exe_");
}

// A draft or a message for a demo account is booked and answered with its result. An unknown
// account gives EDRAFT, and an unknown message gives EATTACH with a text the page can show.
TEST_F(EMCompose_, DraftSendAndAttachmentCommands) {
    nlohmann::json d = Call(EMBridge::CmdSaveDraft,
                            R"({"accountId":"acc-work","toList":"f@example.org","subject":"D"})");
    ASSERT_EQ(d["t"], "res") << d.dump();
    EXPECT_FALSE(d["r"]["draftId"].get<std::string>().empty());
    EXPECT_TRUE(d["r"]["bootstrap"].is_object());
    EXPECT_EQ(Call(EMBridge::CmdSaveDraft, R"({"accountId":"acc-nobody"})")["c"], "EDRAFT");
    nlohmann::json s = Call(EMBridge::CmdSendMail,
                            R"({"accountId":"acc-work","toList":"f@example.org","subject":"S",
                                "textBody":"hi"})");
    ASSERT_EQ(s["t"], "res") << s.dump();
    EXPECT_EQ(s["r"]["sentMessageCount"], 1);
    nlohmann::json a = Call(EMBridge::CmdSaveAttachment, R"({"msgId":"msg-x","attachmentId":"a"})");
    EXPECT_EQ(a["c"], "EATTACH");
    EXPECT_FALSE(a["e"].get<std::string>().empty());
}

} // namespace
