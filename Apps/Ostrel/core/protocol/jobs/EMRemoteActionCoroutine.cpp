// The coroutine of the remote-action and append jobs. Nothing is logged:
// the transcript lives only inside the job.
#include "EMAccount.h"
#include "EMImapOpen.h"
#include "EMImapText.h"
#include "EMJobTexts.h"
#include "EMMailChannel.h"
#include "EMProtocolText.h"
#include "EMRemoteAction.h"
#include "EMReplyReaders.h"
#include "ZArray.h"
#include "ZAscii.h"
#include "ZIMAPClient.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t kActionTimeoutMs = 8000;
constexpr uint32_t kAppendTimeoutMs = 10000;
constexpr uint32_t kLogoutTimeoutMs = 2000;

struct Action {
    Action(EMActionJobContext& c, ZEventLoop* loop) : context(c), channel(loop) {}
    EMActionJobContext& context;
    EMMailChannel channel;
    ZIMAPClient engine;
    ZString transcript;
    bool move = false, uidplus = false;
};

int32_t Round(Action& a, ZBytes command, uint32_t timeoutMs) {
    if (command.IsNull() || !a.channel.WriteAll(command, timeoutMs)) return ZIMAPClient::kFailed;
    return a.channel.ReadImapReply(a.engine, a.transcript, timeoutMs, false);
}

bool Fail(Action& a, const char* text) {
    a.context.frame.error.AssignCString(text);
    return false;
}

// The mailbox name quoted once; empty when it would break the command line.
ZString Quoted(const ZString& mailbox) {
    if (mailbox.IsEmpty() || EMProtocol::HasControlChars(mailbox.CStr())) return ZString();
    return EMProtocol::ImapQuoted(mailbox.CStr());
}

// Those the login's completion carried, else asked for.
void ReadCapabilities(Action& a, const ZString& fromLogin) {
    if (!fromLogin.IsEmpty()) {
        a.move = EMProtocol::ListHasWord(fromLogin, "MOVE");
        a.uidplus = EMProtocol::ListHasWord(fromLogin, "UIDPLUS");
        return;
    }
    if (Round(a, a.engine.Command("CAPABILITY", nullptr), kActionTimeoutMs) != ZIMAPClient::kOk)
        return;
    a.move = EMProtocol::ImapHasCapability(a.engine, "MOVE");
    a.uidplus = EMProtocol::ImapHasCapability(a.engine, "UIDPLUS");
}

uint32_t SelectedUidValidity(const ZIMAPClient& engine) {
    for (int32_t i = 0; i < engine.UntaggedCount(); i++) {
        const ZString& line = engine.UntaggedLine(i);
        int32_t at = line.Find("[UIDVALIDITY ");
        if (at < 0) continue;
        unsigned long long value = strtoull(line.CStr() + at + 13, nullptr, 10);
        return value <= 0xFFFFFFFFull ? uint32_t(value) : 0;
    }
    return 0;
}

bool Select(Action& a) {
    ZString mailbox = Quoted(a.context.folder);
    if (mailbox.IsEmpty()) return Fail(a, kEMTextActionBadMailbox);
    if (Round(a, a.engine.Select(mailbox.CStr()), kActionTimeoutMs) != ZIMAPClient::kOk) {
        ZString text;
        ZString::Format(text, kEMTextActionSelect, a.context.folder.CStr(),
                        a.engine.StatusText().CStr());
        return Fail(a, text.CStr());
    }
    // A UID of another UIDVALIDITY may name another message now.
    uint32_t mailboxValidity = SelectedUidValidity(a.engine);
    if (a.context.uidValidity && mailboxValidity && mailboxValidity != a.context.uidValidity) {
        ZString text;
        ZString::Format(text, kEMTextActionUidValidity, a.context.uidValidity, mailboxValidity);
        return Fail(a, text.CStr());
    }
    return true;
}

// "UID verb uid rest" (rest may be empty).
int32_t UidCommand(Action& a, const char* verb, const char* rest) {
    ZString arguments;
    ZString::Format(arguments, "%s %u%s%s", verb, a.context.uid, rest[0] ? " " : "", rest);
    return Round(a, a.engine.Command("UID", arguments.CStr()), kActionTimeoutMs);
}

bool Store(Action& a, const char* change) {
    if (UidCommand(a, "STORE", change) == ZIMAPClient::kOk) return true;
    ZString text;
    ZString::Format(text, kEMTextActionStore, a.engine.StatusText().CStr());
    return Fail(a, text.CStr());
}

// Whether this message is the only one of the mailbox flagged \Deleted,
// by UID SEARCH DELETED.
bool OnlyOneDeleted(Action& a) {
    if (Round(a, a.engine.Command("UID", "SEARCH DELETED"), kActionTimeoutMs) != ZIMAPClient::kOk)
        return false;
    ZArray uids = {};
    bool only = false;
    for (int32_t i = 0; i < a.engine.UntaggedCount(); i++)
        if (!EMProtocol::ParseSearchUids(&a.engine.UntaggedLine(i), 1, &uids)) uids.count = 2;
    if (uids.count == 1) only = *static_cast<uint32_t*>(uids.data) == a.context.uid;
    uids.FreeData();
    return only;
}

// The flag, then the expunge of this UID only: UID EXPUNGE with UIDPLUS;
// without it a plain EXPUNGE only when no other message carries \Deleted,
// since it would remove those too (another client's, maybe). Otherwise the
// message stays flagged and the job says it awaits an expunge.
bool Delete(Action& a) {
    if (!Store(a, "+FLAGS.SILENT (\\Deleted)")) return false;
    int32_t result = a.uidplus ? UidCommand(a, "EXPUNGE", "")
                     : OnlyOneDeleted(a)
                         ? Round(a, a.engine.Command("EXPUNGE", nullptr), kActionTimeoutMs)
                         : ZIMAPClient::kFailed;
    if (result == ZIMAPClient::kOk) return true;
    return Fail(a, kEMTextActionAwaitsExpunge);
}

// Whether the refusal says the target mailbox does not exist (RFC 3501).
bool AsksToCreate(const ZIMAPClient& engine) {
    const ZString& text = engine.StatusText();
    return ZAscii::StartsWithNoCase(text.CStr(), text.Length(), "[TRYCREATE]");
}

bool CopyAndDelete(Action& a, const char* folderId) {
    ZString target = EMProtocol::RemoteMailboxName(*a.context.frame.account, folderId);
    ZString quoted = Quoted(target);
    if (quoted.IsEmpty()) return Fail(a, kEMTextActionBadMailbox);
    const char* verb = a.move ? "MOVE" : "COPY";
    int32_t result = UidCommand(a, verb, quoted.CStr());
    // A folder the user has here but the server lacks is made there first.
    if (result != ZIMAPClient::kOk && AsksToCreate(a.engine) &&
        Round(a, a.engine.Command("CREATE", quoted.CStr()), kActionTimeoutMs) == ZIMAPClient::kOk)
        result = UidCommand(a, verb, quoted.CStr());
    if (result != ZIMAPClient::kOk) {
        ZString text;
        ZString::Format(text, kEMTextActionCopy, target.CStr(), a.engine.StatusText().CStr());
        return Fail(a, text.CStr());
    }
    return a.move || Delete(a);
}

// The folder id a copy action puts the message in; null for the others.
const char* CopyTarget(const EMActionJobContext& c) {
    const char* name = c.action.CStr();
    if (!strcmp(name, "MOVE_FOLDER")) return c.argument.CStr();
    if (!strcmp(name, "DELETE_TRASH")) return "TRASH";
    if (!strcmp(name, "MARK_SPAM")) return "SPAM";
    if (!strcmp(name, "MARK_NOT_SPAM")) return "INBOX";
    return nullptr;
}

// A copy into the mailbox that holds the message: the server would give it
// a new UID, and the next sync would take it for new mail. The message is
// where the action wants it already, so nothing is sent. INBOX is one
// mailbox in any case.
bool StaysPut(const EMActionJobContext& c) {
    const char* target = CopyTarget(c);
    if (!target) return false;
    ZString mailbox = EMProtocol::RemoteMailboxName(*c.frame.account, target);
    const ZString& source = c.folder;
    return mailbox.Equals(source) ||
           (ZAscii::EqualNoCase(mailbox.CStr(), mailbox.Length(), "INBOX", 5) &&
            ZAscii::EqualNoCase(source.CStr(), source.Length(), "INBOX", 5));
}

bool Perform(Action& a) {
    const char* name = a.context.action.CStr();
    if (!strcmp(name, "MARK_READ")) return Store(a, "+FLAGS.SILENT (\\Seen)");
    if (!strcmp(name, "MARK_UNREAD")) return Store(a, "-FLAGS.SILENT (\\Seen)");
    if (!strcmp(name, "STAR")) return Store(a, "+FLAGS.SILENT (\\Flagged)");
    if (!strcmp(name, "UNSTAR")) return Store(a, "-FLAGS.SILENT (\\Flagged)");
    if (const char* target = CopyTarget(a.context)) return CopyAndDelete(a, target);
    if (!strcmp(name, "DELETE_PERMANENT")) return Delete(a);
    return false;
}

// APPEND through the engine: the literal after the server's continuation.
bool Append(Action& a) {
    EMActionJobContext& c = a.context;
    ZString target = EMProtocol::RemoteMailboxName(*c.frame.account, c.argument.CStr());
    ZString quoted = Quoted(target);
    if (quoted.IsEmpty()) return Fail(a, kEMTextActionBadMailbox);
    ZBytes command = a.engine.Append(quoted.CStr(), c.flags.CStr(), uint32_t(c.message.Size()));
    int32_t result = Round(a, command, kActionTimeoutMs);
    if (result == ZIMAPClient::kContinuation) {
        result = a.channel.WriteAll(c.message, kAppendTimeoutMs)
                     ? Round(a, a.engine.ContinuationLine(""), kAppendTimeoutMs)
                     : int32_t(ZIMAPClient::kFailed);
    }
    if (result == ZIMAPClient::kOk) return true;
    ZString text;
    ZString::Format(text, kEMTextAppendFailed, target.CStr(), a.engine.StatusText().CStr());
    return Fail(a, text.CStr());
}

} // namespace

void EMProtocol::RemoteActionCoroutine(EMJobContext* frame) {
    EMActionJobContext& context = *static_cast<EMActionJobContext*>(frame->job);
    if (!context.appendMode && context.uid && StaysPut(context)) {
        frame->ok = !IsJobCancelled();
        return;
    }
    Action a(context, frame->loop);
    ZString capabilities;
    if (!OpenImapChannel(a.channel, a.engine, *frame->account, a.transcript, &frame->error,
                         &capabilities))
        return;
    bool ok = false;
    if (context.appendMode) {
        ok = context.message.Size() > 0 && Append(a);
    } else if (context.uid) {
        ReadCapabilities(a, capabilities);
        ok = Select(a) && Perform(a);
    }
    if (!IsJobCancelled()) Round(a, a.engine.Logout(), kLogoutTimeoutMs);
    a.channel.Close();
    frame->ok = ok && !IsJobCancelled();
}
