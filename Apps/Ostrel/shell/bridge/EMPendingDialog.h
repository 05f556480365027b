// The one deferred file dialog: a page command that needs a dialog saves
// its arguments and reply here, and the pump runs it on a turn without a
// finished job. The dialog commands fill in `run`.
#pragma once

#include <cstdint>

#include "ZString.h"
#include "ZWebReply.h"

struct EMPendingDialog {
    enum Kind : int32_t {
        kNone = 0,
        kImportEml = 1,
        kPickAttachment = 2,
        kSaveAttachmentAs = 3,
        kSaveAllAttachments = 4,
        kImportVcf = 5,
    };

    int32_t kind = kNone;
    ZString accountId;    // kImportEml: target account (may be empty)
    ZString folderId;     // kImportEml: target folder (may be empty)
    ZString msgId;        // kSaveAttachmentAs, kSaveAllAttachments
    ZString attachmentId; // kSaveAttachmentAs
    ZString fileName;     // kSaveAttachmentAs: the suggested name
    ZWebReply reply;
    // Shows the dialog and answers `reply`.
    void (*run)(EMPendingDialog* dialog) = nullptr;

    // Moves everything out of source (which is left as none pending), so a
    // new request can wait while this one's dialog is open.
    void TakeFrom(EMPendingDialog& source);
    // Back to none; an unanswered request ends with "EDROPPED".
    void Clear();
};

namespace EMBridge {
EMPendingDialog* PendingDialog();
} // namespace EMBridge
