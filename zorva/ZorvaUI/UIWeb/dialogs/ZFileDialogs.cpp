/*
 * Builds a request for each kind of dialog and returns the path chosen. Fitting drops overlong
 * titles and names, ReadFilter fills the filter entries, and Run then asks the provider or the
 * system chooser and checks the bytes of the answer.
 */
#include "ZFileDialogs.h"

#include <atomic>

#include "ZFileDialogSystem.h"
#include "ZUtf.h"
#include "ZWideBuffer.h"

namespace {

constexpr int32_t kTitleUnits = 256;
constexpr int32_t kFileUnits = 1024;

// Atomic, because the cancel call may come from another thread than the one running the dialog.
std::atomic<bool> g_cancelRequested{false};
ZFileDialogProvider g_provider = nullptr;
void* g_providerUser = nullptr;

// The text when it fits a buffer of `units` UTF-16 units, else empty.
ZString Fitting(const char* text, int32_t units) {
    // The converted text is thrown away; only whether it fits matters. `units` must not exceed
    // kFileUnits, the size of this buffer.
    uint16_t buffer[kFileUnits];
    return ZUtf8ToWideBuffer(text, buffer, units) > 0 ? ZString::FromCString(text) : ZString();
}

void ReadFilter(const ZString& filter, ZFileDialogRequest& request) {
    // The detour through the UTF-16 list applies its size limit to the caller's filter.
    uint16_t list[kZDialogFilterUnits];
    ZBuildDialogFilter(filter, list, kZDialogFilterUnits);
    request.filterCount =
        ZReadDialogFilter(list, kZDialogFilterUnits, request.filters, kZDialogMaxFilters);
}

ZString Run(const ZFileDialogRequest& request, ZString* error) {
    // Reset before the chooser starts, or an earlier cancel would end this dialog too.
    g_cancelRequested.store(false);
    ZString path =
        g_provider != nullptr ? g_provider(request, g_providerUser) : ZSysRunFileDialog(request);
    if (error != nullptr) error->Clear();
    // StrLen stops at the first NUL, so a differing length means a NUL inside the path, which
    // would cut it short as a C string.
    if (ZUtf::IsValidUtf8(path.CStr(), path.Length()) &&
        ZString::StrLen(path.CStr()) == path.Length())
        return path;
    if (error != nullptr) *error = ZString::FromCString("所选路径的名称不是有效的 UTF-8 文本");
    return ZString();
}

} // namespace

void ZCancelFileDialog() {
    // The flag serves a provider that polls it; the call after it ends the system's own chooser.
    g_cancelRequested.store(true);
    ZSysCancelFileDialog();
}

bool ZFileDialogCancelRequested() {
    return g_cancelRequested.load();
}

void ZSetFileDialogProvider(ZFileDialogProvider provider, void* user) {
    g_provider = provider;
    g_providerUser = user;
}

ZString ZOpenFileDialog(ZWindow* owner, const char* title, const ZString& filter, ZString* error) {
    ZFileDialogRequest request;
    request.kind = kZDialogOpen;
    request.owner = owner;
    request.title = Fitting(title, kTitleUnits);
    ReadFilter(filter, request);
    return Run(request, error);
}

ZString ZSaveFileDialog(ZWindow* owner, const char* title, const ZString& filter,
                        const char* defaultName, ZString* error) {
    ZFileDialogRequest request;
    request.kind = kZDialogSave;
    request.owner = owner;
    request.title = Fitting(title, kTitleUnits);
    request.defaultName = Fitting(defaultName, kFileUnits);
    ReadFilter(filter, request);
    return Run(request, error);
}

ZString ZPickFolderDialog(ZWindow* owner, const char* title, ZString* error) {
    ZFileDialogRequest request;
    request.kind = kZDialogFolder;
    request.owner = owner;
    request.title = Fitting(title, kTitleUnits);
    return Run(request, error);
}
