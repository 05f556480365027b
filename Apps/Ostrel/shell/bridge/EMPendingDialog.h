// The one deferred file dialog: a page command that needs a dialog saves
// its arguments and reply here, and the pump runs it on a turn without a
// finished job. The dialog commands fill in `run`.
#pragma once

#include <cstdint>

#include "ZString.h"
#include "ZWebReply.h"

struct EMPendingDialog {
    int32_t kind = 0; // 0: none pending
    ZString accountId;
    ZString folderId;
    ZWebReply reply;
    // Shows the dialog and answers `reply`; the pump clears the record after.
    void (*run)(EMPendingDialog* dialog) = nullptr;

    // Back to none; an unanswered request ends with "EDROPPED".
    void Clear();
};

namespace EMBridge {
EMPendingDialog* PendingDialog();
} // namespace EMBridge
