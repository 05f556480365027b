/*
 * Keeps two desktop preferences on disk: a number in a JSON settings file and the presence of an
 * autostart entry. Paths are rebuilt on every call and nothing is cached here, so a read reflects
 * the file at that moment. The writers create the parent folder first and report failure as false.
 */
#include "EMDesktopSettings.h"

#include "EMDesktopEntry.h"
#include "ZFileSystem.h"
#include "ZPath.h"
#include "ZSettingsFile.h"

namespace {

constexpr char kCloseToTray[] = "CloseToTray";
constexpr uint64_t kMaxEntrySize = 64 * 1024;

bool EnsureParent(const ZString& path) {
    ZString dir;
    ZPath::DirName(dir, path);
    return ZFileSystem::MakeDirs(dir.CStr());
}

} // namespace

void EMDesktopSettingsPath(ZString& out) {
    ZString config;
    ZPath::DataDir(config);
    ZPath::Join(out, config, ZString::FromCString("Brenlow/Ostrel/desktop.json"));
}

void EMAutostartPath(ZString& out) {
    ZString config;
    ZPath::DataDir(config);
    ZPath::Join(out, config, ZString::FromCString("autostart/ostrel.desktop"));
}

bool EMReadCloseToTray() {
    ZString path;
    EMDesktopSettingsPath(path);
    ZSettingsFile file;
    file.SetPath(path);
    if (!file.Load()) return false;
    const ZSettingsEntry* entry = file.FindEntry(kCloseToTray);
    // The type is tested before the number counts, so a string "1" under this key reads as off.
    return entry != nullptr && entry->type == ZSettingsEntry::kNumber && entry->number != 0;
}

bool EMWriteCloseToTray(bool on) {
    ZString path;
    EMDesktopSettingsPath(path);
    if (!EnsureParent(path)) return false;
    ZSettingsFile file;
    file.SetPath(path);
    file.Load(); // keeps other keys; an unreadable file is rewritten
    return file.SetNumber(kCloseToTray, on ? 1 : 0) && file.Save();
}

bool EMWriteAutostart(bool on, const char* exePath) {
    ZString path;
    EMAutostartPath(path);
    // Switching off with no entry present counts as success.
    if (!on) return !ZFileSystem::Exists(path.CStr()) || ZFileSystem::RemoveFile(path.CStr());
    ZString entry;
    EMDesktopEntryText text = {"Ostrel", "霁屿邮件", nullptr, nullptr, true};
    // The entry is built before the disk is touched, so a rejected exePath leaves an existing
    // entry as it was.
    if (!EMDesktopEntryBuild(entry, exePath, text) || !EnsureParent(path)) return false;
    return ZFileSystem::WriteAtomicString(path, entry);
}

bool EMReadAutostart() {
    ZString path, text;
    EMAutostartPath(path);
    ZFileSystem::ReadText(text, path, kMaxEntrySize);
    return EMDesktopEntryStarts(text.CStr(), text.Length());
}
