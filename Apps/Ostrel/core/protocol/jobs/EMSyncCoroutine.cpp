#include "EMSyncJob.h"

void EMProtocol::SyncCoroutine(EMJobContext* frame) {
    frame->ok = false;
}
