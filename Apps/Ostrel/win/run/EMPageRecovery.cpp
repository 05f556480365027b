#include "EMPageRecovery.h"

#include "EMShellState.h"
#include "ZI18n.h"
#include "ZLog.h"
#include "ZMessageDialog.h"
#include "ZSysClock.h"
#include "ZWebShellWin.h"
#include "ZWebView.h"

EMPageRecovery::Action EMPageRecovery::Note(uint64_t nowMs) {
    bool again = m_ended && nowMs - m_lastMs < kRepeatMs;
    m_ended = true;
    m_lastMs = nowMs;
    return again ? kAsk : kReload;
}

namespace {

constexpr int32_t kQuitButton = 1; // after "load again"

struct Watch {
    EMPageRecovery recovery;
    ZWebShellNavState* nav = nullptr;
};

Watch g_watch; // UI thread only

// The message's texts in the user's language; the page's dictionary is
// not the place for texts the page never shows.
const char* Text(const char* chinese, const char* english) {
    return ZI18n::EffectiveLang() == ZI18n::kEnglish ? english : chinese;
}

void Reload() {
    ZLOG(ZLog::kWarning, "shell", "the page is loaded again");
    ZWebShellRestartPage(g_watch.nav);
}

void OnAnswer(int32_t button, void*) {
    if (button == kQuitButton) {
        EMRequestQuit();
        return;
    }
    // Another try, and a dismissed message too: the page brings back its
    // own caption and buttons.
    g_watch.recovery.Reset();
    Reload();
}

void OnPageGone(void*) {
    if (g_watch.nav == nullptr || ZMessageOpen()) return;
    if (g_watch.recovery.Note(ZSysMonotonicMs()) == EMPageRecovery::kReload) {
        Reload();
        return;
    }
    const char* buttons[] = {Text("重新载入", "Load again"),
                             Text("退出霁屿邮件", "Quit Brenlow Mail")};
    const char* text = Text("邮件页面在一分钟内两次意外停止。要再载入一次，还是退出程序？",
                            "The mail page stopped unexpectedly twice within a minute. Load it "
                            "once more, or quit the program?");
    if (!ZShowMessage(EMShell().mainWindow, Text("邮件页面已停止", "The mail page stopped"), text,
                      buttons, 2, kQuitButton, OnAnswer, nullptr))
        Reload();
}

} // namespace

void EMWatchPageProcess(ZWebView* view, ZWebShellNavState* nav) {
    g_watch = Watch();
    g_watch.nav = nav;
    if (view != nullptr)
        view->SetProcessGoneCallback(nav != nullptr ? OnPageGone : nullptr, nullptr);
    if (nav == nullptr) ZCloseMessage();
}
