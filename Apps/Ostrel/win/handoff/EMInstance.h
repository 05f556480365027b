// One running instance per user. The first launch holds a lock file and
// listens on a Unix stream socket beside it, in $XDG_RUNTIME_DIR/ostrel/
// (0700, owned by the user; else a per-user 0700 folder in the temporary
// folder). A later launch finds the lock held and sends its launch text
// in one hand-off frame, then ends. Connections from another user are
// refused; frames are read without blocking from the UI loop.
#pragma once

#include <cstdint>

#include "ZString.h"

// The folder for this user; false when no safe one can be had.
bool EMInstanceFolder(ZString& out);

enum EMInstanceRole { kEMInstanceFirst, kEMInstanceSecond, kEMInstanceAlone };

// Takes the lock (first: the socket listens; a stale socket is replaced)
// or finds it held (second). Alone: no folder or lock could be had, the
// program runs without hand-off.
EMInstanceRole EMInstanceStart(const char* folder);
// Sends the text (or "__ACTIVATE__" when empty) to the first instance.
bool EMInstanceSend(const char* folder, const char* text);
// From the UI loop: accepts and reads what is ready, calling deliver with
// each complete text. Never blocks.
void EMInstanceServe(void (*deliver)(const ZString& text));
// Closes the socket and the lock (the socket file is removed first).
void EMInstanceStop();
