/*
 * Embeds the store's bootstrap JSON, unquoted, in a plain success answer.
 */
#include "EMCommandReply.h"

#include "EMStore.h"

void EMBridge::OkWithBootstrap(ZString& out) {
    ZString bootstrap;
    EMStore::GetBootstrapJson(bootstrap);
    ZString::Format(out, "{\"ok\":true,\"bootstrap\":%s}", bootstrap.CStr());
}
