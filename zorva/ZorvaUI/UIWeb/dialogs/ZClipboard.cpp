/*
 * Keeps the last text in one shared state and passes that same copy to the system clipboard. With
 * the flag set, the copy stays in the process and the call still reports success.
 */
#include "ZClipboard.h"

#include "ZClipboardSystem.h"

namespace {

struct ClipboardState {
    ZString last;
    bool keepInternal = false;
};

ClipboardState& State() {
    static ClipboardState state;
    return state;
}

} // namespace

bool ZClipboardSetText(const char* text) {
    ClipboardState& s = State();
    s.last = ZString::FromCString(text);
    if (s.keepInternal) return true;
    return ZSysClipboardSetText(s.last.CStr(), s.last.Length());
}

void ZClipboardSetKeepInternal(bool keep) {
    State().keepInternal = keep;
}

void ZClipboardLastText(ZString& out) {
    out = State().last;
}

void ZClipboardHandOver() {
    ZSysClipboardHandOver();
}
