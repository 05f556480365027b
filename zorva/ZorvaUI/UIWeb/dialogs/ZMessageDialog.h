// A native message beside the window, for when the page cannot speak (its
// engine failed): shown at once, without a loop of its own, so the program
// keeps running while it is open. The user's answer arrives on the UI
// thread: the index of the chosen button, or -1 when the message was
// dismissed (Escape, the window manager's close). One at a time: a new
// message replaces an open one, which then answers nothing.
#pragma once

#include <cstdint>

class ZWindow;

using ZMessageAnswer = void (*)(int32_t button, void* user);

// buttons: buttonCount labels (1..4), left to right; the default button
// answers Enter. False when no window system is there to show it.
bool ZShowMessage(ZWindow* owner, const char* title, const char* text, const char* const* buttons,
                  int32_t buttonCount, int32_t defaultButton, ZMessageAnswer answer, void* user);
// Closes the open message, if any, without an answer.
void ZCloseMessage();
// Whether a message is open.
bool ZMessageOpen();
