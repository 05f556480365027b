/*
 * Scores a message for spam and writes its three authentication statuses, score and reason text.
 * The header results become verdicts first, then each rule that fires adds its points and its
 * reason to a base of 5. A sender listing then replaces both score and reason, while the statuses
 * keep what the headers reported.
 */
#include "EMAuthResults.h"
#include "EMMessage.h"
#include "ZAscii.h"

#include <cstring>

namespace {

constexpr int32_t kBaseScore = 5;
constexpr int32_t kMaxScore = 100;
constexpr int32_t kBlackListScore = 98;

const char* const kSubjectWords[] = {
    "中奖", "代开发票", "赌场", "lottery", "urgent wire transfer", "账号异常", "立即验证密码"};
const char* const kBodyPhrases[] = {
    "点击下方链接立即验证密码", "verify your account password immediately", "高额返利", "免费领取"};

bool ContainsNoCase(const ZString& haystack, const char* needle) {
    return ZAscii::ContainsNoCase(haystack.CStr(), haystack.Length(), needle);
}

// The array length is deduced from the argument, so words can be added to a list without changing
// a count.
template <int32_t N>
bool ContainsAny(const ZString& text, const char* const (&words)[N]) {
    for (const char* word : words) {
        if (ContainsNoCase(text, word)) return true;
    }
    return false;
}

struct Verdict {
    const char* status;
    bool fires; // the rule adds its points and reason
};

// "PASS" only for a reported pass; "NONE" when nothing was reported.
Verdict SpfVerdict(uint32_t r) {
    // Failure is tested before pass, so a field holding both bits counts as a failure; a soft and
    // a hard fail give the same status.
    if (r & (kEMAuthFail | kEMAuthSoftFail)) return {"SOFTFAIL", true};
    return {(r & kEMAuthPass) ? "PASS" : "NONE", false};
}

Verdict DkimVerdict(uint32_t r) {
    if (r & kEMAuthFail) return {"FAIL", true};
    // An explicit "none" costs points, while a message with no DKIM result also shows "NONE" but
    // falls through to the next line and costs nothing.
    if (r & kEMAuthNone) return {"NONE", true};
    return {(r & kEMAuthPass) ? "PASS" : "NONE", false};
}

Verdict DmarcVerdict(uint32_t r) {
    if (r & (kEMAuthFail | kEMAuthQuarantine)) return {"QUARANTINE", true};
    return {(r & kEMAuthPass) ? "PASS" : "NONE", false};
}

// Adds to score and reason together, so the reason names each rule that contributed; the points
// written in the text must match the number passed.
void Apply(bool fires, int32_t points, const char* reasonText, int32_t& score, ZString& reason) {
    if (!fires) return;
    score += points;
    reason.AppendCString(reasonText);
}

} // namespace

void EMMessage::ComputeSpamScore(EMMessage* message, bool senderWhiteListed,
                                 bool senderBlackListed) {
    if (message == nullptr) return;
    EMAuthResults auth =
        EMReadAuthResults(message->rawHeaders.CStr(), message->rawHeaders.Length());
    Verdict spf = SpfVerdict(auth.spf);
    Verdict dkim = DkimVerdict(auth.dkim);
    Verdict dmarc = DmarcVerdict(auth.dmarc);
    // With every rule firing the sum is 5 + 28 + 22 + 25 + 45 + 35 = 160, which the cap below
    // brings to 100.
    int32_t score = kBaseScore;
    ZString reason;
    Apply(spf.fires, 28, "SPF 域名校验异常(+28); ", score, reason);
    Apply(dkim.fires, 22, "缺少有效 DKIM 签名(+22); ", score, reason);
    Apply(dmarc.fires, 25, "DMARC 策略告警(+25); ", score, reason);
    Apply(ContainsAny(message->subject, kSubjectWords), 45, "高危钓鱼/垃圾主题词命中(+45); ", score,
          reason);
    Apply(ContainsAny(message->textBody, kBodyPhrases), 35, "正文含诱导式社工钓鱼话术(+35); ",
          score, reason);
    // The From address is not authenticated, so the lists change the score
    // and the reason but never the verdicts.
    if (senderWhiteListed) {
        reason.AssignCString("发件人在通讯录白名单中 (免检通过)");
        score = 0;
    } else if (senderBlackListed) {
        reason.AssignCString("发件人在黑名单中 (强制拦截)");
        score = kBlackListScore;
    } else if (score > kMaxScore) {
        score = kMaxScore;
    }
    // Only claim complete authentication when all three really passed.
    bool allPassed = !strcmp(spf.status, "PASS") && !strcmp(dkim.status, "PASS") &&
                     !strcmp(dmarc.status, "PASS");
    // Still empty only when no rule fired and the sender is on neither list.
    if (reason.IsEmpty())
        reason.AssignCString(allPassed ? "SPF/DKIM/DMARC 认证完备，未发现异常钓鱼特征"
                                       : "未发现异常钓鱼特征");
    message->spfStatus.AssignCString(spf.status);
    message->dkimStatus.AssignCString(dkim.status);
    message->dmarcStatus.AssignCString(dmarc.status);
    message->spamScore = score < 0 ? 0 : score;
    message->spamReason = reason;
}
