// The spam and phishing score: the rule table, the lists, and verdicts that
// come only from the receiving servers' Authentication-Results fields.
#include "EMMessage.h"

#include <gtest/gtest.h>

namespace {

// The results field is folded: the line starting with a tab still belongs to it, so dkim and dmarc
// are read only if continuation lines are joined.
const char* const kAllFail =
    "Received: from mx.example by mail.example\r\n"
    "Authentication-Results: mail.example; spf=fail smtp.mailfrom=x.example;\r\n"
    "\tdkim=none; dmarc=quarantine header.from=x.example\r\n"
    "Subject: x\r\n\r\n";
// Folded twice, with a comment in parentheses after the spf result that the parser has to step
// over.
const char* const kAllPass =
    "Authentication-Results: mail.example;\r\n spf=pass (sender ok) smtp.mailfrom=a.example;\r\n"
    " dkim=pass header.d=a.example; dmarc=pass\r\n\r\n";
// The points add up to 28 + 22 + 25 + 45 + 35 = 155, and with the 5 an unremarkable message gets,
// 160, which the score caps at 100. Each reason ends in "; ", the last one too.
const char* const kFiveReasons =
    "SPF 域名校验异常(+28); 缺少有效 DKIM 签名(+22); DMARC 策略告警(+25); "
    "高危钓鱼/垃圾主题词命中(+45); 正文含诱导式社工钓鱼话术(+35); ";
const char* const kWhite = "发件人在通讯录白名单中 (免检通过)";
const char* const kBlack = "发件人在黑名单中 (强制拦截)";
const char* const kClean = "SPF/DKIM/DMARC 认证完备，未发现异常钓鱼特征";
// Nothing found, but not everything was authenticated: no claim that it was.
const char* const kNoFinding = "未发现异常钓鱼特征";

// The rows below are filled by position, so a field added or moved here shifts the values of every
// row.
struct Case {
    const char* what;
    const char* headers;
    const char* subject;
    const char* body;
    // A white-listed sender scores 0 even when black is set as well; black alone gives 98. Neither
    // changes the three verdicts.
    bool white;
    bool black;
    int32_t score;
    // Both fail and softfail are expected as SOFTFAIL; neutral and a missing result are expected
    // as NONE.
    const char* spf;
    // NONE stands for a reported dkim=none and for no dkim result at all, but only the reported
    // one costs the 22 points.
    const char* dkim;
    const char* dmarc;
    const char* reason;
};

// Scores start at 5 and add the points named in the reason: an spf failure gives 5 + 28 = 33, a
// dkim failure 27, a subject word 50 and a body phrase 40. In the row with two results fields the
// upper one decides spf, while dkim comes from the lower one because the upper says nothing about
// it.
const Case kCases[] = {
    {"every rule fires, capped", kAllFail, "您的账号异常", "请点击下方链接立即验证密码", false,
     false, 100, "SOFTFAIL", "NONE", "QUARANTINE", kFiveReasons},
    {"black list keeps verdicts", kAllFail, "您的账号异常", "点击下方链接立即验证密码", false, true,
     98, "SOFTFAIL", "NONE", "QUARANTINE", kBlack},
    {"white list wins, verdicts stay", kAllFail, "账号异常", "", true, true, 0, "SOFTFAIL", "NONE",
     "QUARANTINE", kWhite},
    {"white-listed sender without results", "From: a@b\r\n\r\n", "", "", true, false, 0, "NONE",
     "NONE", "NONE", kWhite},
    {"reported passes", kAllPass, "Hello", "Hi", false, false, 5, "PASS", "PASS", "PASS", kClean},
    {"no results claims nothing", "From: a@b\r\n\r\n", "Hello", "Hi", false, false, 5, "NONE",
     "NONE", "NONE", kNoFinding},
    {"dkim none and fail count once as FAIL",
     "Authentication-Results: m; dkim=none; dkim=fail reason=\"bad\"\r\n", "", "", false, false, 27,
     "NONE", "FAIL", "NONE", "缺少有效 DKIM 签名(+22); "},
    {"capitals are read", "AUTHENTICATION-RESULTS: m; SPF=FAIL\r\n", "", "", false, false, 33,
     "SOFTFAIL", "NONE", "NONE", "SPF 域名校验异常(+28); "},
    {"softfail and versioned method", "Authentication-Results: m; spf/1=softfail\r\n", "", "",
     false, false, 33, "SOFTFAIL", "NONE", "NONE", "SPF 域名校验异常(+28); "},
    {"words outside the field are ignored",
     "X-Note: spf=fail dkim=fail dmarc=fail\r\nSubject: spf=pass\r\n"
     "Authentication-Results: m; dmarc=pass (dkim=fail in a comment) header.from=\"spf=fail\"\r\n",
     "", "", false, false, 5, "NONE", "NONE", "PASS", kNoFinding},
    {"topmost field wins over a lower forged one",
     "Authentication-Results: mx.mine; spf=fail\r\nReceived: x\r\n"
     "Authentication-Results: mx.mine; spf=pass; dkim=pass\r\n",
     "", "", false, false, 33, "SOFTFAIL", "PASS", "NONE", "SPF 域名校验异常(+28); "},
    {"fields after the header block are body text",
     "Subject: x\r\n\r\nAuthentication-Results: m; spf=pass\r\n", "", "", false, false, 5, "NONE",
     "NONE", "NONE", kNoFinding},
    {"ARC copies are another server's", "ARC-Authentication-Results: i=1; m; spf=pass\r\n", "", "",
     false, false, 5, "NONE", "NONE", "NONE", kNoFinding},
    {"neutral is not a pass", "Authentication-Results: m; spf=neutral; dmarc=none\r\n", "", "",
     false, false, 5, "NONE", "NONE", "NONE", kNoFinding},
    {"two subject words count once", "", "LOTTERY 中奖", "", false, false, 50, "NONE", "NONE",
     "NONE", "高危钓鱼/垃圾主题词命中(+45); "},
    {"english body phrase, any case", "", "", "Please Verify Your Account Password Immediately.",
     false, false, 40, "NONE", "NONE", "NONE", "正文含诱导式社工钓鱼话术(+35); "},
};

TEST(EMSpamScore, Table) {
    for (const Case& c : kCases) {
        // A new message starts with all three verdicts at PASS, so an expected NONE also shows
        // that scoring overwrites the defaults.
        EMMessage m;
        m.rawHeaders = ZString::FromCString(c.headers);
        m.subject = ZString::FromCString(c.subject);
        m.textBody = ZString::FromCString(c.body);
        EMMessage::ComputeSpamScore(&m, c.white, c.black);
        // Every check prints the row's name and lets the loop go on, so one run reports all the
        // rows that differ.
        EXPECT_EQ(m.spamScore, c.score) << c.what;
        EXPECT_STREQ(m.spfStatus.CStr(), c.spf) << c.what;
        EXPECT_STREQ(m.dkimStatus.CStr(), c.dkim) << c.what;
        EXPECT_STREQ(m.dmarcStatus.CStr(), c.dmarc) << c.what;
        EXPECT_STREQ(m.spamReason.CStr(), c.reason) << c.what;
    }
    // A null message must be accepted, even with both list flags set; the test passes if the call
    // returns.
    EMMessage::ComputeSpamScore(nullptr, true, true);
}

} // namespace
