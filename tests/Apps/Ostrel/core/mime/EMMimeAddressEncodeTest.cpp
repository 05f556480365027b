// Address headers the writer sends: non-ASCII display names, group names
// and comments go out as encoded words, addresses exactly as typed, ASCII
// lists byte for byte; our reader and python's email package read back the
// names and addresses the user typed.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EMMimeAddress.h"
#include "EMMimeReader.h"
#include "EMMimeWriter.h"
#include "ZTestSupport.h"
#include "ZTestText.h"
#include <nlohmann/json.hpp>

namespace {

using ztest::Str;

ZString EncZ(const std::string& s) {
    return ZString::FromData(s.data(), int32_t(s.size()));
}

// "name|address" of each mailbox, as our reader finds them.
std::vector<std::string> EncMailboxes(const std::string& list) {
    ZString addresses[16], names[16];
    int32_t n = EMMime::ParseAddressList(list.c_str(), addresses, names, 16);
    std::vector<std::string> out;
    for (int32_t i = 0; i < n; i++)
        out.push_back(Str(names[i]) + "|" + Str(addresses[i]));
    return out;
}

std::string EncHeaderLine(const std::string& eml, const std::string& name) {
    size_t at = eml.find("\r\n" + name + ": ");
    if (at == std::string::npos) return "";
    at += 2;
    return eml.substr(at, eml.find("\r\n", at) - at);
}

bool EncIsAscii(const std::string& text) {
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

// Python reads To and Cc with its modern policy: "name|address" of each
// mailbox (groups flattened; without a name, the local part stands in, as
// in our reader), and the header defects.
const char kEncPythonAddresses[] = R"(
import email, email.policy, json, sys
msg = email.message_from_binary_file(sys.stdin.buffer, policy=email.policy.default)
out = {}
for field in ("To", "Cc"):
    header = msg[field]
    out[field] = [(a.display_name or a.username) + "|" + a.addr_spec for a in header.addresses]
    out[field + "Defects"] = [type(d).__name__ for d in header.defects]
print(json.dumps(out))
)";

struct EncCase {
    const char* list;
    bool python;      // python reads the same names (it takes none from comments)
    bool asciiHeader; // the written header is ASCII (no international address)
};

const EncCase kEncCases[] = {
    {"王芳 <wang@example.cn>", true, true},
    {"\"王, 芳\" <wang@example.cn>, li@example.cn", true, true},
    {"Dr. 李 雷 <li@example.cn>, Zhao <zhao@example.cn>", true, true},
    {"研发团队: 王芳 <wang@example.cn>, li@example.cn;", true, true},
    {"王芳<wang@example.cn>", true, true},
    {"li@example.cn (李雷)", false, true},
    {"Jörg <jörg@exämple.test>", false, false},
};

TEST(EMMimeAddressEncode, NamesGoOutEncodedAndComeBack) {
    for (const EncCase& c : kEncCases) {
        SCOPED_TRACE(c.list);
        EMMessage m;
        m.fromAddr = EncZ("me@example.cn");
        m.toList = EncZ(c.list);
        m.ccList = EncZ(std::string("抄送 <cc@example.cn>, ") + c.list);
        m.subject = EncZ("s");
        m.textBody = EncZ("b");
        ZBytes bytes = EMMime::BuildEml(m);
        std::string eml(reinterpret_cast<const char*>(bytes.Data()), size_t(bytes.Size()));
        std::string to = EncHeaderLine(eml, "To"), cc = EncHeaderLine(eml, "Cc");
        EXPECT_EQ(EncIsAscii(to), c.asciiHeader) << to;
        EXPECT_EQ(EncIsAscii(cc), c.asciiHeader) << cc;
        EXPECT_NE(to.find("=?UTF-8?B?"), std::string::npos) << to;

        EMMessage back;
        ASSERT_TRUE(EMMime::ParseEml(bytes.Data(), uint32_t(bytes.Size()), &back, nullptr));
        EXPECT_EQ(EncMailboxes(Str(back.toList)), EncMailboxes(c.list)) << to;
        EXPECT_EQ(EncMailboxes(Str(back.ccList)), EncMailboxes(Str(m.ccList))) << cc;
        if (!c.python) continue;
        int code = -1;
        std::string output = ztest::RunPython(kEncPythonAddresses, eml, &code);
        ASSERT_EQ(code, 0) << output;
        nlohmann::json py = nlohmann::json::parse(output);
        EXPECT_EQ(py["To"].get<std::vector<std::string>>(), EncMailboxes(c.list));
        EXPECT_EQ(py["Cc"].get<std::vector<std::string>>(), EncMailboxes(Str(m.ccList)));
        EXPECT_TRUE(py["ToDefects"].empty()) << py.dump();
        EXPECT_TRUE(py["CcDefects"].empty()) << py.dump();
    }
}

// ASCII lists, odd ones too, are written exactly as typed.
TEST(EMMimeAddressEncode, AsciiListsUnchanged) {
    for (const char* list :
         {"a@example.org, b@example.org", "\"Bob, Jr.\" <bob@example.org>; c@example.org (C)",
          "team: x@example.org, y@example.org;", "=?UTF-8?B?546L6Iqz?= <wang@example.cn>"}) {
        EXPECT_EQ(Str(EMMime::EncodeAddressList(list)), list);
    }
}

} // namespace
