// Changes to messages on the user's behalf (the batch actions of the list,
// the sticky note, the todo state) and the contacts harvested from mail.
// Every change is saved before the call returns, except the harvest, whose
// callers save.
#pragma once

#include <cstdint>

#include "ZString.h"

namespace EMStore {

// Applies the action to the first message with each id, in order:
// "MARK_READ", "MARK_UNREAD", "STAR", "UNSTAR", "PIN", "UNPIN",
// "MOVE_FOLDER" (argument: a stored folder other than "STARRED" and "TODO"),
// "ADD_TAG" (argument: a stored tag), "REMOVE_TAG" (argument: the tag),
// "DELETE_TRASH", "MARK_SPAM", "MARK_NOT_SPAM", "DELETE_PERMANENT" (the
// message and its file are removed). *affected counts the ids that named a
// message, also for an unknown action, which changes nothing. Then the
// folders are recounted and the store saved; true when affected > 0.
// False at once, nothing changed or saved, for no ids, no action, or a
// target that names no folder or tag (with an error text).
bool BatchUpdateMessages(const char* const* ids, int32_t count, const char* action,
                         const char* argument, int32_t* affected, ZString* error = nullptr);

// Sets the note (null clears it) and saves. False for an unknown id.
bool UpdateMessageStickyNote(const char* id, const char* note);
// Sets the todo flags; the due time only when dueSec > 0, the note only
// when one is given ("" clears it). Recounts and saves. False for an
// unknown id.
bool UpdateMessageTodo(const char* id, bool isTodo, bool completed, int64_t dueSec,
                       const char* note);

// Records a correspondent: one more interaction for the first contact with
// the same address (ignoring ASCII case), else a new contact in the group
// "往来联系人" named by `name` or the address's local part. Addresses
// without an "@" after the first byte or without a ".", and "noreply",
// "no-reply" or "postmaster@" addresses, are not recorded; neither is a new
// contact once the table is full. Does not save.
void HarvestContact(const char* name, const char* address);

} // namespace EMStore
