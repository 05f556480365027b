// Folders that mail can be put into: a stored folder other than the
// "STARRED" and "TODO" views, which show flagged mail of every folder and
// hold none of their own (a message filed there would show in no folder).
#pragma once

#include <cstdint>

bool EMIsMailFolder(const char* id, int32_t length);
