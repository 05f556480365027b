// ZWindow: the program's top-level window, hosting the web view. Created
// hidden but realized and sized, so the page can be captured before it is
// shown. Window-system events become ZWindowEvent records in a ring that
// the main loop drains; a close request never destroys the window, its
// owner decides. With the custom frame the page draws the title bar and
// asks for moves and resizes through PostCommand. Sizes are logical pixels.
// One thread (the UI thread) owns the window.
#pragma once

#include <cstdint>

#include "ZString.h"
#include "ZWindowEvent.h"
#include "ZWindowRing.h"

struct ZWindowNative;

class ZWindow {
public:
    enum Flags : int32_t {
        kResizable = 0x2,
        kCustomFrame = 0x4,
        kTopmost = 0x8,
        kPopup = 0x10, // implies custom frame and topmost
    };
    // Window commands: 0 move, 1 left, 2 right, 3 top, 4 bottom edge,
    // 5 top-left, 6 top-right, 7 bottom-left, 8 bottom-right corner.
    static constexpr int32_t kCommandMove = 0;
    static constexpr int32_t kLastCommand = 8;

    ZWindow();
    ~ZWindow();
    ZWindow(const ZWindow&) = delete;
    ZWindow& operator=(const ZWindow&) = delete;

    // False with an error text ("already created", "window system not
    // available") on failure. A size beyond the screen's work area is cut
    // to it.
    bool Create(const char* title, int32_t width, int32_t height, int32_t flags);
    void DestroyHandle();
    bool IsAlive() const { return m_alive; }
    bool IsVisible() const { return m_visible; }
    // The native window (a GtkWindow), null before Create.
    void* Native() const;
    void GetClientSize(int32_t* width, int32_t* height) const;
    void LastError(ZString& out) const { out = m_error; }

    // Runs the window system's pending work, then pops the oldest event.
    bool PollEvent(ZWindowEvent& out);
    bool PushEvent(const ZWindowEvent& event) { return m_ring.Push(event); }
    bool PopEvent(ZWindowEvent& out) { return m_ring.Pop(out); }

    void SetBackgroundColor(int32_t rgb);
    void SetMinSize(int32_t width, int32_t height);
    void SetResizeCallback(void (*callback)(void* user), void* user);
    void Show();
    // Hides without destroying; Show or Restore brings it back.
    void Hide();
    void Minimize();
    bool IsMinimized() const;
    bool IsMaximized() const;
    // Maximized -> normal size, otherwise maximized.
    void ToggleMaximize();
    // Shows it, de-iconified, and asks for the focus.
    void Restore();
    void SetTitleText(const char* title);
    // Whether the desktop asks applications for dark colours (what the
    // page's "prefers-color-scheme" follows).
    static bool SystemPrefersDark();
    // Starts a move (0) or edge/corner resize (1..8) while the left button
    // is held down since a press on the window's content; false otherwise.
    bool PostCommand(int32_t command);
    // Called by the content (the web view) on pointer presses and
    // releases, with the pointer's root position and the event time.
    void NotePointerButton(int32_t button, bool down, double rootX, double rootY, uint32_t time);

    // Internal: the platform layer's state and event entry.
    ZWindowNative* NativeState() const { return m_native; }
    void OnResized(int32_t width, int32_t height);
    void OnSimpleEvent(int32_t kind, int32_t valueIndex, int32_t value);
    void OnClosed() { m_alive = false; }
    void OnHidden() { m_visible = false; }

private:
    ZWindowRing m_ring;
    ZWindowNative* m_native = nullptr;
    ZString m_error;
    bool m_created = false;
    bool m_alive = false;
    bool m_visible = false;
    bool m_customFrame = false;
    bool m_resizable = false;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_minWidth = 0;
    int32_t m_minHeight = 0;
    int32_t m_background = 0;
    bool m_hasBackground = false;
    void (*m_resizeCallback)(void*) = nullptr;
    void* m_resizeUser = nullptr;
    // The left button as the content last reported it.
    bool m_buttonDown = false;
    double m_pressX = 0, m_pressY = 0;
    uint32_t m_pressTime = 0;
};
