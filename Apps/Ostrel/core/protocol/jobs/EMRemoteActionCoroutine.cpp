#include "EMJobTexts.h"
#include "EMRemoteAction.h"

void EMProtocol::RemoteActionCoroutine(EMJobContext* frame) {
    frame->ok = false;
}
