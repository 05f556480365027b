// The sticky note and the todo state of one message.
#include "EMStore.h"
#include "EMStoreActions.h"
#include "EMStoreBlock.h"

namespace EMStore {

// Replaces the whole note. An unknown id returns false before anything is changed or saved.
bool UpdateMessageStickyNote(const char* id, const char* note) {
    int32_t index = EMStoreFindId(EMStoreState().messages, id);
    if (index < 0) return false;
    EMStoreState().messages.items[index].stickyNote = ZString::FromCString(note);
    Save();
    return true;
}

bool UpdateMessageTodo(const char* id, bool isTodo, bool completed, int64_t dueSec,
                       const char* note) {
    int32_t index = EMStoreFindId(EMStoreState().messages, id);
    if (index < 0) return false;
    // The fields are changed inside the callback, so ChangeCountedMessage has the message in hand
    // both before and after the edit.
    ChangeCountedMessage(EMStoreState().messages.items[index], [&](EMMessage& m) {
        m.isTodo = isTodo;
        m.todoCompleted = completed;
        // A dueSec of 0 or less keeps the stored due time and a null note keeps the stored text,
        // while both flags are overwritten on every call.
        if (dueSec > 0) m.todoDueSec = dueSec;
        if (note) m.todoNote = ZString::FromCString(note);
    });
    Save();
    return true;
}

} // namespace EMStore
