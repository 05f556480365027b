// Thread grouping of a sorted match list. A representative claims its
// threadId (when not empty) and its thread key; a later match that shares
// either one belongs to a claimed thread and is consumed. The thread count
// of a representative is the number of messages of the whole table, Trash
// and Spam left out, that share its threadId or its key. Texts are numbered
// once per query (no pairwise comparison), so grouping costs O(table).
#pragma once

#include <cstdint>

#include "EMTextSet.h"

class EMThreadGroups {
public:
    EMThreadGroups() = default;
    ~EMThreadGroups();
    EMThreadGroups(const EMThreadGroups&) = delete;
    EMThreadGroups& operator=(const EMThreadGroups&) = delete;

    // Numbers the threadIds and keys of every message of the table and
    // counts them. False without memory.
    bool Build();
    // The message (table index) belongs to a thread claimed before.
    bool IsConsumed(int32_t index) const;
    // Makes the message a representative: its thread is claimed.
    void Claim(int32_t index);
    // The thread count of a representative, at least 1.
    int32_t ThreadCount(int32_t index) const;

private:
    EMTextSet m_threadIds;
    EMTextSet m_keys;
    int32_t* m_idOf = nullptr;  // message -> threadId number, -1 for none
    int32_t* m_keyOf = nullptr; // message -> key number
    int32_t* m_idCount = nullptr;
    int32_t* m_keyCount = nullptr;
    int32_t* m_idFirst = nullptr; // threadId number -> first counted message
    int32_t* m_idNext = nullptr;  // counted message -> next with its threadId
    bool* m_idClaimed = nullptr;
    bool* m_keyClaimed = nullptr;
};
