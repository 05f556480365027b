// The platform's clipboard behind ZClipboardSetText.
#pragma once

#include <cstdint>

bool ZSysClipboardSetText(const char* text, int32_t length);
void ZSysClipboardHandOver();
