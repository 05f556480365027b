// The sticky note and the todo state of one message.
#include "EMStore.h"
#include "EMStoreActions.h"
#include "EMStoreBlock.h"

namespace EMStore {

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
    EMMessage& m = EMStoreState().messages.items[index];
    bool moveCounters = CountersMoveFor(1);
    // The message leaves the counters with its old state and returns with the new one. Changing
    // the fields first would subtract a state that was never added.
    if (moveCounters) CountMessage(m, -1);
    m.isTodo = isTodo;
    m.todoCompleted = completed;
    // A due time of 0 or less keeps the stored one, and a null note keeps the stored note, while
    // an empty note replaces it.
    if (dueSec > 0) m.todoDueSec = dueSec;
    if (note) m.todoNote = ZString::FromCString(note);
    if (moveCounters)
        CountMessage(m, 1);
    else
        RecountFolders();
    Save();
    return true;
}

} // namespace EMStore
