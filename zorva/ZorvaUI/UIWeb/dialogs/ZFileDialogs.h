// The system's modal file dialogs: open one existing file, save a file
// (with overwrite confirmation), pick a folder. Each runs on the UI thread,
// transient for the owner window when there is one, and returns only once
// the user has chosen or cancelled: the chosen path in UTF-8, or empty.
// Requests that reach the page while a dialog is open are still handled.
//
// A chosen path that is not valid UTF-8 is refused (empty answer and an
// error text) rather than answered altered, since nothing could open the
// altered path again.
//
// Tests put a provider in place of the system chooser: it sees the request
// as the system would and answers with raw path bytes.
#pragma once

#include <cstdint>

#include "ZDialogFilter.h"
#include "ZString.h"

class ZWindow;

ZString ZOpenFileDialog(ZWindow* owner, const char* title, const ZString& filter,
                        ZString* error = nullptr);
ZString ZSaveFileDialog(ZWindow* owner, const char* title, const ZString& filter,
                        const char* defaultName, ZString* error = nullptr);
ZString ZPickFolderDialog(ZWindow* owner, const char* title, ZString* error = nullptr);

// From any thread: the dialog open now, if any, ends as cancelled (a quit
// request must not wait for the user to close it).
void ZCancelFileDialog();
// For providers: ZCancelFileDialog was called since this dialog began; the
// provider should then answer as cancelled.
bool ZFileDialogCancelRequested();

enum ZFileDialogKind : int32_t { kZDialogOpen = 0, kZDialogSave = 1, kZDialogFolder = 2 };

// What the chooser is asked. A title longer than 255 UTF-16 units is
// dropped (the chooser shows its own); so is a default name of 1024 units
// or more.
struct ZFileDialogRequest {
    int32_t kind = kZDialogOpen;
    ZWindow* owner = nullptr;
    ZString title;
    ZString defaultName;
    ZDialogFilterEntry filters[kZDialogMaxFilters];
    int32_t filterCount = 0;
};

// Returns the chosen path's bytes, empty when cancelled.
using ZFileDialogProvider = ZString (*)(const ZFileDialogRequest& request, void* user);
// Null restores the system chooser.
void ZSetFileDialogProvider(ZFileDialogProvider provider, void* user);
