// The user's mail left in a folder of the demo workspace, put right at
// open: the demo's folders are not kept, and a message in a folder that
// is not there would be shown nowhere.
#include "EMMailFolder.h"
#include "EMStoreBlock.h"
#include "EMStoreIo.h"
#include "EMStoreLeftovers.h"
#include "EMStoreTables.h"

int32_t EMReturnMailFromDemoFolders() {
    EMStoreTable<EMMessage>& messages = EMStoreState().messages;
    int32_t moved = 0;
    for (int32_t i = 0; i < messages.count; i++) {
        ZString& folder = messages.items[i].folderId;
        if (!EMStore::IsDemoRecordId(folder.CStr()) ||
            EMIsMailFolder(folder.CStr(), folder.Length()))
            continue;
        folder = ZString::FromCString("INBOX");
        moved++;
    }
    if (moved == 0) return 0;
    ZString line, notice;
    ZString::Format(line, "index: %d message%s in a demo folder, which is not kept; moved to INBOX",
                    moved, moved == 1 ? "" : "s");
    ZString::Format(notice,
                    "%d message%s in a folder of the demo workspace, which is not kept, %s back "
                    "in the Inbox.",
                    moved, moved == 1 ? "" : "s", moved == 1 ? "is" : "are");
    EMReportAtOpen(line, notice, ZLog::kInfo);
    return moved;
}
