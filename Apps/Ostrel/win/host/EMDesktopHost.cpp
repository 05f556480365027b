/*
 * Carries out the window, link, tray and autostart requests of the host interface, largely by
 * acting on the shared shell state from EMShell. Window calls do nothing while there is no main
 * window. Links and file paths pass a check before they reach the desktop calls, and notification
 * texts are first shortened to UTF-16 limits. The close-to-tray flag lives in the shell state with
 * a copy in the settings file, while autostart is read from its file on each query.
 */
#include "EMDesktopHost.h"

#include <cstring>

#include "EMDesktopSettings.h"
#include "EMDesktopSys.h"
#include "EMShellState.h"
#include "EMStoreTables.h"
#include "ZPath.h"
#include "ZWebShellWin.h"
#include "ZWindow.h"

namespace {

bool StartsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Sets the byte count a lead byte announces and returns its UTF-16 units: 0xE9 gives 3 bytes and 1
// unit, 0xF0 gives 4 bytes and 2 units, a surrogate pair. A byte that can't lead a sequence gives
// 1 and 1.
int32_t Utf16UnitsOfLead(unsigned char lead, int32_t* bytes) {
    *bytes = 1;
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead < 0xE0)
        *bytes = 2;
    else if (lead >= 0xE0 && lead < 0xF0)
        *bytes = 3;
    else if (lead >= 0xF0 && lead < 0xF5)
        *bytes = 4;
    return *bytes == 4 ? 2 : 1;
}

bool ContinuationsFollow(const char* p, int32_t bytes) {
    for (int32_t i = 1; i < bytes; ++i) {
        if ((((unsigned char)p[i]) & 0xC0) != 0x80) return false;
    }
    return true;
}

} // namespace

EMDesktopHost* EMTheDesktopHost() {
    static EMDesktopHost host;
    return &host;
}

void EMDesktopHost::BeginMoveOrResize(int32_t edge) {
    if (ZWindow* window = EMShell().mainWindow) window->PostCommand(edge);
}

void EMDesktopHost::Minimize() {
    if (ZWindow* window = EMShell().mainWindow) window->Minimize();
}

void EMDesktopHost::ToggleMaximize() {
    if (ZWindow* window = EMShell().mainWindow) window->ToggleMaximize();
}

void EMDesktopHost::Close() {
    EMShellState& s = EMShell();
    // Hiding needs a tray icon that is shown, or the user would have no icon to bring the window
    // back with; otherwise closing quits.
    if (s.closeToTray && s.trayAdded && s.mainWindow != nullptr) {
        s.mainWindow->Hide();
        ShowTrayBalloon("霁屿邮件已最小化到托盘", "继续在后台运行，双击托盘图标可恢复主窗口");
        return;
    }
    EMRequestQuit();
}

void EMDesktopHost::OnPageReady() {
    EMShellState& s = EMShell();
    s.pageReady = true;
    // firstShown stays false while there is no window; once set, it keeps a later page load from
    // showing a window that was hidden to the tray.
    if (s.firstShown || s.mainWindow == nullptr) return;
    s.firstShown = true;
    s.mainWindow->Show();
    EMFitViewToWindow();
}

bool EMDesktopHost::IsOpenableUrl(const char* url) {
    if (url == nullptr || url[0] == 0) return false;
    if (!StartsWith(url, "https://") && !StartsWith(url, "http://") && !StartsWith(url, "mailto:"))
        return false;
    ZString text = ZString::FromCString(url);
    return CutToUtf16Units(url, kMaxUrlUnits).Length() == text.Length();
}

void EMDesktopHost::OpenUrl(const char* url) {
    if (IsOpenableUrl(url)) EMSysOpenUri(url);
}

// out is filled before the comparison, so it is meaningful only when the result is true.
bool EMDesktopHost::ResolveInsideRoot(const char* path, const char* root, ZString& out) {
    if (path == nullptr || path[0] == 0 || root == nullptr || root[0] == 0) return false;
    ZString realRoot;
    if (!EMSysRealPath(root, realRoot) || !EMSysRealPath(path, out)) return false;
    while (realRoot.Length() > 1 && realRoot.CStr()[realRoot.Length() - 1] == '/')
        realRoot = ZString::FromData(realRoot.CStr(), realRoot.Length() - 1);
    int32_t n = realRoot.Length();
    if (out.Length() < n || std::memcmp(out.CStr(), realRoot.CStr(), size_t(n)) != 0) return false;
    // The byte after the prefix must end the path or start a component: with root /data/mail,
    // /data/mail/a passes and /data/mailbox fails. For the root "/" the prefix already ends in the
    // slash, hence n == 1.
    char next = out.CStr()[n];
    return next == 0 || next == '/' || n == 1;
}

void EMDesktopHost::RevealPath(const char* path) {
    ZString root, real, uri;
    EMStore::GetDataRootDir(root);
    if (!ResolveInsideRoot(path, root.CStr(), real)) return;
    uri = ZWebShellFileUrl(real.CStr());
    if (EMSysShowItem(uri.CStr())) return;
    // When the file manager can't show the item, a folder is opened itself and a file through its
    // parent.
    ZString folder = real;
    if (!EMSysIsDir(real.CStr())) ZPath::DirName(folder, real);
    uri = ZWebShellFileUrl(folder.CStr());
    EMSysOpenUri(uri.CStr());
}

ZWindow* EMDesktopHost::GetMainWindow() {
    return EMShell().mainWindow;
}

ZString EMDesktopHost::CutToUtf16Units(const char* text, int32_t maxUnits) {
    if (text == nullptr) return ZString();
    int32_t units = 0, at = 0, length = int32_t(std::strlen(text));
    while (at < length) {
        int32_t bytes = 1;
        int32_t need = Utf16UnitsOfLead((unsigned char)text[at], &bytes);
        if (at + bytes > length || !ContinuationsFollow(text + at, bytes)) bytes = need = 1;
        // Testing before adding keeps a pair whole: at 62 of 63 units, a 4-byte character needs 2
        // more and is left out.
        if (units + need > maxUnits) break;
        units += need;
        at += bytes;
    }
    return ZString::FromData(text, at);
}

void EMDesktopHost::ShowTrayBalloon(const char* title, const char* text) {
    if (!EMShell().trayAdded) return;
    ZString cutTitle = CutToUtf16Units(title, kBalloonTitleUnits);
    ZString cutText = CutToUtf16Units(text, kBalloonTextUnits);
    EMSysNotify(cutTitle.CStr(), cutText.CStr(), EMRestoreMainWindow);
}

void EMDesktopHost::SetCloseToTray(bool on) {
    EMShell().closeToTray = on;
    EMWriteCloseToTray(on);
}

bool EMDesktopHost::GetCloseToTray() {
    return EMShell().closeToTray;
}

void EMDesktopHost::SetAutoStart(bool on) {
    ZString exe;
    ZPath::ExePath(exe);
    EMWriteAutostart(on, exe.CStr());
}

bool EMDesktopHost::GetAutoStart() {
    return EMReadAutostart();
}
