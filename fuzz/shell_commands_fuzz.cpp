// The page commands of the organiser, dialogs, app settings and window
// with arbitrary arguments, through the web view on a recording backend
// and a store in a private temporary folder. Oracle: every answer the page
// would receive is an envelope of valid JSON, its text valid UTF-8.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "EMBridge.h"
#include "EMPendingDialog.h"
#include "ZClipboard.h"
#include "ZFileDialogs.h"
#include "ZJson.h"
#include "ZRecordingWebBackend.h"
#include "ZUtf.h"
#include "ZWebView.h"

namespace {

// Sends one page command per input through a web view and checks each script that the recording
// backend holds afterwards. The first byte picks the command and, through its top bit, whether a
// launch action is queued first. The text up to the next NUL becomes the arguments, and the text
// after it names the file the chooser will answer with. That answer passes through g_path, so it
// has to be set before the request is posted. One harness serves the whole process, so what a
// command changes can still be there for later inputs.
const char* const kCommands[] = {
    "em.rules",
    "em.saveRule",
    "em.deleteRule",
    "em.applyRules",
    "em.signaturesAndTemplates",
    "em.saveSignature",
    "em.deleteSignature",
    "em.contacts",
    "em.saveContact",
    "em.deleteContact",
    "em.exportVCard",
    "em.events",
    "em.saveEvent",
    "em.deleteEvent",
    "em.createFolder",
    "em.deleteFolder",
    "em.saveTag",
    "em.deleteTag",
    "app.info",
    "app.openUrl",
    "app.reveal",
    "app.copyClipboard",
    "i18n.bundle",
    "i18n.setLang",
    "em.desktopSettings",
    "em.saveDesktopSettings",
    "em.popPendingLaunchAction",
    "em.pickImportEml",
    "em.pickAttachmentFile",
    "em.saveAttachmentAs",
    "em.saveAllAttachments",
    "em.pickImportVcf",
    "win.drag",
    "win.resize",
    "win.chrome",
    "win.ready",
};
constexpr size_t kCommandCount = sizeof kCommands / sizeof kCommands[0];

std::string g_folder; // the store's private folder
std::string g_path;   // what the chooser answers: a name in that folder

ZString Choose(const ZFileDialogRequest&, void*) {
    return ZString::FromData(g_path.data(), int32_t(g_path.size()));
}

struct Harness {
    // Declared before view because members are initialised in this order and view is created from
    // backend.
    ZRecordingWebBackend* backend = new ZRecordingWebBackend();
    ZWebView* view = ZWebView::CreateWithBackend(backend);

    Harness() {
        // A writable array, since mkdtemp replaces the X characters in place.
        char folder[] = "/tmp/shell-fuzz-XXXXXX";
        if (mkdtemp(folder) == nullptr) abort();
        g_folder = folder;
        // Set before the bridge is attached, so a lookup of the data folder from there on finds
        // the private one.
        setenv("XDG_DATA_HOME", folder, 1);
        ZClipboardSetKeepInternal(true);
        ZSetFileDialogProvider(Choose, nullptr);
        EMBridge::Attach(nullptr, nullptr);
        EMBridge::Attach(view, nullptr);
    }
    // Runs at process exit, before g_folder is destroyed, because the harness is constructed later
    // than that global. The folder goes last, after the bridge and the view, and the error_code
    // overload keeps a failed removal from throwing out of a destructor.
    ~Harness() {
        EMBridge::Shutdown();
        ZWebView::Destroy(view);
        std::error_code ignored;
        std::filesystem::remove_all(g_folder, ignored);
    }
};

// The envelope inside window.__zorvaRecv(JSON.parse("...")), parsed.
void CheckScript(const ZString& script) {
    static const char kHead[] = "window.__zorvaRecv(JSON.parse(";
    const char* text = script.CStr();
    int32_t length = script.Length();
    // sizeof counts the terminating NUL, so head is 31 - 1 = 30. A 50-character script leaves a
    // literal of 50 - 30 - 2 = 18 characters, the 2 being the place of the closing parentheses.
    int32_t head = int32_t(sizeof kHead) - 1;
    if (length < head + 2 || strncmp(text, kHead, size_t(head)) != 0) abort();
    std::string literal(text + head, size_t(length - head - 2));
    ZJsonValue outer;
    // There are two layers of JSON: the literal must parse to a string, and that string is itself
    // the text of the envelope.
    if (ZJsonValue::Parse(&outer, literal.c_str()) != ZJsonValue::kOk ||
        outer.kind != ZJsonValue::kString)
        abort();
    const char* envelope = ZJsonValue::GetString(&outer);
    int32_t envelopeLength = int32_t(ZJsonValue::StringLength(&outer));
    // The strlen comparison rejects an embedded NUL, which would make the C string parse below see
    // only part of the envelope.
    if (!ZUtf::IsValidUtf8(envelope, envelopeLength) || int32_t(strlen(envelope)) != envelopeLength)
        abort();
    ZJsonValue inner;
    if (ZJsonValue::Parse(&inner, envelope) != ZJsonValue::kOk || inner.kind != ZJsonValue::kObject)
        abort();
    ZJsonValue::Free(&inner);
    ZJsonValue::Free(&outer);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness harness;
    if (size < 1) return 0;
    std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    // Without a NUL this is npos, so the whole rest becomes the arguments and the name stays
    // empty.
    size_t nul = rest.find('\0');
    std::string args = rest.substr(0, nul);
    std::string name = nul == std::string::npos ? "" : rest.substr(nul + 1);
    name = name.substr(0, name.find('\0'));
    // Chosen files stay in the private folder: no device or pipe is read.
    for (char& c : name)
        if (c == '/') c = '_';
    g_path = name.empty() ? "" : g_folder + "/" + name;
    if (data[0] & 0x80) EMBridge::QueueLaunchAction(g_path.c_str());
    // The arguments go in unescaped, so they can break the request itself: "{}" gives a
    // well-formed object, while empty arguments leave "a" without a value.
    std::string request = R"({"t":"req","id":1,"m":")" +
                          std::string(kCommands[data[0] % kCommandCount]) + R"(","a":)" + args +
                          "}";
    harness.backend->TakeScripts();
    harness.backend->Post(request.c_str());
    EMBridge::Pump(harness.view, true);
    for (int32_t i = 0; i < harness.backend->ScriptCount(); ++i)
        CheckScript(harness.backend->Script(i));
    return 0;
}
