// Names for saved attachments: whatever a sender proposes, the result is one
// plain file name inside the chosen folder.
#include "EMStoreFiles.h"
#include "ZUtf.h"

#include <cstring>

namespace {

constexpr int32_t kMaxNameBytes = 180;

bool IsUnsafeByte(uint8_t c) {
    return c < 0x20 || c == 0x7F || (c && strchr("\"*/:<>?\\|", c));
}

bool IsContinuation(uint8_t c) {
    return (c & 0xC0) == 0x80;
}

// The last path component, unsafe bytes and direction controls replaced,
// at most 180 bytes ending on a UTF-8 boundary.
ZString CleanBytes(const char* proposed) {
    const char* base = proposed;
    for (const char* p = proposed; *p; p++)
        if (*p == '/' || *p == '\\' || *p == ':') base = p + 1;
    char out[kMaxNameBytes];
    int32_t n = 0;
    const char* p = base;
    while (*p && n < kMaxNameBytes) {
        int32_t control = ZUtf::BidiControlLength(p, int32_t(strnlen(p, 4)));
        out[n++] = control > 0 || IsUnsafeByte(uint8_t(*p)) ? '_' : *p;
        p += control > 0 ? control : 1;
    }
    if (*p && IsContinuation(uint8_t(*p))) { // the cut splits a character: drop its start
        while (n > 0 && IsContinuation(uint8_t(out[n - 1])))
            n--;
        if (n > 0 && uint8_t(out[n - 1]) >= 0xC0) n--;
    }
    return ZString::FromData(out, n);
}

// Trims blanks, then drops leading dots and trailing dots or blanks.
void TrimDots(ZString& name) {
    name.Trim();
    for (;;) {
        int32_t n = name.Length();
        if (n == 0) return;
        if (name.CStr()[0] == '.')
            name.Mid(name, 1);
        else if (name.CStr()[n - 1] == '.' || name.CStr()[n - 1] == ' ')
            name.Left(name, n - 1);
        else
            return;
    }
}

// CON, PRN, AUX, NUL, COM1-9 and LPT1-9 name devices on some systems,
// whatever the extension.
bool IsDeviceName(const ZString& name) {
    int32_t dot = name.FindChar('.');
    ZString stem;
    name.Left(stem, dot < 0 ? name.Length() : dot);
    stem.Trim();
    stem.MakeUpper();
    const char* s = stem.CStr();
    if (stem.Length() == 3)
        return !strcmp(s, "CON") || !strcmp(s, "PRN") || !strcmp(s, "AUX") || !strcmp(s, "NUL");
    return stem.Length() == 4 && (!strncmp(s, "COM", 3) || !strncmp(s, "LPT", 3)) && s[3] >= '1' &&
           s[3] <= '9';
}

} // namespace

namespace EMStore {

void SafeAttachmentFileName(ZString& out, const char* proposed) {
    ZString name = CleanBytes(proposed ? proposed : "");
    TrimDots(name); // "..." has no name left at all
    while (name.Replace("..", "_") > 0) {
    }
    TrimDots(name);
    if (name.IsEmpty()) {
        out = ZString::FromCString("attachment.bin");
        return;
    }
    if (IsDeviceName(name)) name = ZString::FromCString("_") + name;
    out = name;
}

} // namespace EMStore
