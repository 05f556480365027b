// The bridge's page commands, in their order of registration.
#pragma once

#include <cstdint>

#include "ZWebView.h"

struct EMBridgeCommand {
    const char* name;
    ZWebHandler handler; // null until the command is built
};

const EMBridgeCommand* EMBridgeCommands(int32_t* count);
