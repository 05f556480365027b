// gsasl's server as a second opinion on the client messages.
#include <gtest/gtest.h>
#include <string>

#include "ZBytes.h"
#include "ZRandom.h"
#include "ZSASL.h"
#include "ZTestProcess.h"

namespace {

const char kGsaslUser[] = "alice";
const char kGsaslPassword[] = "tanstaaf tanstaaf";

// Drives `gsasl --server`: each round it prints "Output from server:", the
// challenge and a prompt; it ends with "Server authentication finished" or
// an error line. *proved tells whether a SCRAM server-final verified.
std::string RunGsasl(const std::string& mech, const char* password, bool* proved) {
    ztest::Process p;
    ztest::ProcessOptions o;
    // The server is always given kGsaslPassword; the password argument goes into the client's
    // answers alone, so a caller can pass a wrong one and expect a refusal.
    o.argv = {"gsasl",
              "--server",
              "--mechanism=" + mech,
              std::string("--authentication-id=") + kGsaslUser,
              std::string("--password=") + kGsaslPassword,
              "--no-cb"};
    o.pipeStdin = o.pipeStdout = true;
    std::string error;
    if (!p.Start(o, &error)) return error;
    ZSASL scram;
    *proved = false;
    std::string line;
    // SCRAM takes the most rounds: steps 0 to 2 send an answer and step 3 reads the verdict. The
    // limit of six keeps a server that goes on prompting from holding the test.
    for (int step = 0; step < 6; step++) {
        for (;;) {
            if (!p.ReadLine(&line, 10000)) return "no output";
            if (line == "Output from server:") break;
            if (line.rfind("Server authentication finished", 0) == 0) return "accepted";
            if (line.rfind("gsasl: ", 0) == 0) return "refused";
        }
        std::string challenge;
        if (!p.ReadLine(&challenge, 10000) || !p.ReadLine(&line, 10000)) return "no prompt";
        // Stays empty when no branch below fills it, as in SCRAM step 2: the client has nothing
        // more to say there, but the server still gets a line.
        ZString answer;
        if (mech == "PLAIN" && step == 0) {
            answer = ZSASL::PlainResponse(kGsaslUser, password, nullptr);
        } else if (mech == "CRAM-MD5" && step == 0) {
            answer = ZSASL::CramMd5Response(kGsaslUser, password, challenge.c_str());
        } else if (mech == "SCRAM-SHA-256" && step == 0) {
            uint8_t random[18];
            ZRandom::Fill(random, sizeof random);
            // 18 bytes make 24 base64 characters with no padding, and the base64 alphabet has no
            // comma, which a SCRAM nonce must not hold.
            ZString nonce = ZBytes::FromData(random, sizeof random).ToBase64();
            answer = ZSASL::ScramClientFirst(scram, kGsaslUser, nonce.CStr());
        } else if (mech == "SCRAM-SHA-256" && step == 1) {
            answer = ZSASL::ScramClientFinal(scram, challenge.c_str(), password);
        } else if (mech == "SCRAM-SHA-256" && step == 2) {
            *proved = ZSASL::ScramVerifyServerFinal(scram, challenge.c_str());
        }
        if (!p.WriteAll(std::string(answer.CStr()) + "\n")) return "refused";
    }
    return "too many rounds";
}

TEST(ZSASLGsaslTest, GsaslServerAcceptsOurMessages) {
    const char* mechanisms[] = {"PLAIN", "CRAM-MD5", "SCRAM-SHA-256"};
    for (const char* mech : mechanisms) {
        bool proved = false;
        EXPECT_EQ(RunGsasl(mech, kGsaslPassword, &proved), "accepted") << mech;
        EXPECT_EQ(proved, std::string(mech) == "SCRAM-SHA-256") << mech;
        // The wrong password differs only in the case of its last letter. RunGsasl sets proved
        // back to false, so the true left by the accepted SCRAM run does not reach the check
        // below.
        EXPECT_EQ(RunGsasl(mech, "tanstaaf tanstaaF", &proved), "refused") << mech;
        EXPECT_FALSE(proved) << mech;
    }
}

} // namespace
