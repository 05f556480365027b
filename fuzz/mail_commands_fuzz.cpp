// The message, compose and account commands with arbitrary arguments on a
// demo store. Jobs never reach a thread: the seam finishes them at once,
// so the pump answers them from their empty results. Oracle: every answer
// is valid JSON and valid UTF-8.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "EMAccountCommands.h"
#include "EMBridge.h"
#include "EMComposeCommands.h"
#include "EMJob.h"
#include "EMJobLaunch.h"
#include "EMMessageCommands.h"
#include "EMStore.h"
#include "ZFileSystem.h"
#include "ZJson.h"
#include "ZRecordingWebBackend.h"
#include "ZUtf.h"
#include "ZWebReply.h"
#include "ZWebView.h"

namespace {

using Command = void (*)(const char*, ZWebReply*, void*);

// The first input byte picks an entry by its position, so reordering or inserting entries changes
// which command a saved input runs.
const Command kCommands[] = {
    EMBridge::CmdBootstrap,
    EMBridge::CmdQueryMessages,
    EMBridge::CmdMessageDetail,
    EMBridge::CmdRawEml,
    EMBridge::CmdBatchUpdate,
    EMBridge::CmdUpdateTodo,
    EMBridge::CmdUpdateStickyNote,
    EMBridge::CmdExportEml,
    EMBridge::CmdQuickReply,
    EMBridge::CmdSendReadReceipt,
    EMBridge::CmdSaveDraft,
    EMBridge::CmdSendMail,
    EMBridge::CmdStageComposeAttachment,
    EMBridge::CmdSaveAttachment,
    EMBridge::CmdProviders,
    EMBridge::CmdAutoDetectProvider,
    EMBridge::CmdSaveAccount,
    EMBridge::CmdDeleteAccount,
    EMBridge::CmdTestAccount,
    EMBridge::CmdSyncAccount,
    EMBridge::CmdProtoTraces,
    EMBridge::CmdResetDemo,
};

ZRecordingWebBackend* g_backend = nullptr;
ZWebView* g_view = nullptr;
// Grows by one per input, so each command's reply gets an id of its own.
int64_t g_id = 0;

// The job ends before it does anything.
bool NoThread(int64_t (*)(void*), void* arg, uint32_t* outId) {
    // The thread function is never called, so the job's result stays as it was on launch.
    auto* job = static_cast<EMJob*>(arg);
    *outId = 0;
    // The state is set before Release, because the job must not be touched once this reference is
    // given up.
    job->state.exchange(EMJob::kDone);
    EMJob::Release(job);
    EMJobThreadEnded();
    return true;
}

// Runs once per process; the store it provisions is shared by all later inputs, so one input's
// changes can affect the next.
void Setup() {
    char dir[] = "/tmp/shell_commands_fuzz.XXXXXX";
    if (mkdtemp(dir) == nullptr) abort();
    // Set before the store is provisioned, so that a data path taken from this variable falls in
    // the new directory.
    setenv("XDG_DATA_HOME", dir, 1);
    g_backend = new ZRecordingWebBackend();
    g_view = ZWebView::CreateWithBackend(g_backend);
    EMBridge::Attach(nullptr, nullptr);
    EMBridge::Attach(g_view, nullptr);
    EMStore::ProvisionDemoWorkspace();
    EMBridge::SetThreadStarter(NoThread);
}

// Checks an answer envelope; a staged file is removed again.
void Check(const ZString& script) {
    static const char kHead[] = "window.__zorvaRecv(JSON.parse(";
    std::string s(script.CStr(), size_t(script.Length()));
    // The size test guarantees the 30-character head plus two closing characters, so the
    // subtraction below cannot wrap.
    if (s.compare(0, sizeof kHead - 1, kHead) != 0 || s.size() < sizeof kHead + 1)
        return; // an event
    // Drops the head and the last two characters: a 36-character script leaves the 4 characters
    // from offset 30, such as "{}" with its quotes.
    std::string literal = s.substr(sizeof kHead - 1, s.size() - (sizeof kHead - 1) - 2);
    ZJsonValue outer, inner;
    if (ZJsonValue::Parse(&outer, literal.c_str()) != ZJsonValue::kOk) abort();
    const char* envelope = ZJsonValue::GetString(&outer);
    // The answer is JSON inside a JSON string; the parser's length lets the UTF-8 check cover
    // bytes past an embedded NUL.
    int32_t length = int32_t(ZJsonValue::StringLength(&outer));
    if (envelope == nullptr || !ZUtf::IsValidUtf8(envelope, length)) abort();
    if (ZJsonValue::Parse(&inner, envelope) != ZJsonValue::kOk) abort();
    // Used before inner is freed, since the text may belong to it.
    const char* path =
        ZJsonValue::GetString(ZJsonValue::Find(ZJsonValue::Find(&inner, "r"), "path"));
    if (path != nullptr && std::string(path).find("/draft_") != std::string::npos)
        ZFileSystem::RemoveFile(path);
    ZJsonValue::Free(&inner);
    ZJsonValue::Free(&outer);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = (Setup(), true);
    (void)ready;
    if (size < 1) return 0;
    constexpr size_t kCount = sizeof kCommands / sizeof kCommands[0];
    std::string args(reinterpret_cast<const char*>(data + 1), size - 1);
    int32_t before = g_backend->ScriptCount();
    ZWebReply reply;
    reply.Create(g_view, ++g_id);
    // With 22 commands, byte 25 gives index 3, CmdRawEml. The command sees the arguments only up
    // to their first NUL.
    kCommands[data[0] % kCount](args.c_str(), &reply, nullptr);
    // Pumping until nothing is left puts the job answers among the scripts checked below.
    while (EMBridge::Pump(g_view, true)) {
    }
    for (int32_t i = before; i < g_backend->ScriptCount(); ++i)
        Check(g_backend->Script(i));
    g_backend->TakeScripts();
    return 0;
}
