/*
 * Holds the one shared state and the window actions built on it, which leave out the window when
 * it is not there yet or already gone.
 */
#include "EMShellState.h"

#include "EMJobFrame.h"
#include "ZFileDialogs.h"
#include "ZWebView.h"
#include "ZWindow.h"

EMShellState& EMShell() {
    static EMShellState state;
    return state;
}

void EMFitViewToWindow() {
    EMShellState& s = EMShell();
    if (s.mainWindow == nullptr || s.webView == nullptr || !s.webViewReady) return;
    int32_t width = 0, height = 0;
    s.mainWindow->GetClientSize(&width, &height);
    // A minimised window can report a zero size; the view then keeps its last bounds.
    if (width > 0 && height > 0) s.webView->SetBounds(0, 0, width, height);
}

void EMRestoreMainWindow() {
    EMShellState& s = EMShell();
    if (s.mainWindow == nullptr) return;
    s.firstShown = true;
    s.mainWindow->Restore();
    EMFitViewToWindow();
}

void EMRequestQuit() {
    EMShellState& s = EMShell();
    s.quit = true;
    EMProtocol::CancelAllJobs();
    ZCancelFileDialog(); // its own loop would keep the program waiting
    if (s.mainWindow != nullptr) s.mainWindow->Hide();
}
