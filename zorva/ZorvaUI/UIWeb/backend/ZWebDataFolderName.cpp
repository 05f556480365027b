/*
 * Joins the data folder, a fixed prefix and the filtered executable name into one path string,
 * without touching the disk.
 */
#include "ZWebDataFolder.h"

void ZWebDataFolderName(ZString& out, const char* localDataDir, const char* exePath) {
    out = ZString::FromCString(localDataDir);
    out.AppendCString("ZorvaWebView");
    if (exePath == nullptr) return;
    int32_t length = ZString::StrLen(exePath);
    int32_t start = 0;
    for (int32_t i = 0; i < length; ++i) {
        if (exePath[i] == '/' || exePath[i] == '\\') start = i + 1;
    }
    int32_t end = length;
    // Stopping above start keeps a leading dot from counting as an extension: ".tool" gives
    // "tool", and "my.app.bin" gives "myapp".
    for (int32_t i = length - 1; i > start; --i) {
        if (exePath[i] == '.') {
            end = i;
            break;
        }
    }
    ZString kept;
    for (int32_t i = start; i < end && kept.Length() < 120; ++i) {
        char c = exePath[i];
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '-' || c == '_';
        if (ok) kept.AppendChar(c);
    }
    if (kept.Length() == 0) return;
    out.AppendChar('_');
    out.Append(kept);
}
