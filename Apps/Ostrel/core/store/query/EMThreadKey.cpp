#include "EMThreadKey.h"

#include "EMMimeReader.h"

const ZString& EMThreadKeyOf(EMMessage& m) {
    // The kept source shares the subject's text: while the subject is
    // unchanged the two point at the same bytes, and a change (which copies
    // a shared text first) cannot reuse them.
    if (!m.threadKey.IsEmpty() && m.threadKeySource.CStr() == m.subject.CStr()) return m.threadKey;
    ZString key = EMMime::NormalizeSubject(m.subject.CStr());
    if (key.Equals(m.subject))
        m.threadKey = m.subject; // most subjects are their own key: share the text
    else
        m.threadKey = key;
    m.threadKeySource = m.subject;
    return m.threadKey;
}

bool EMInThread(EMMessage& m, const ZString& threadId, const ZString& key) {
    if (!threadId.IsEmpty() && m.threadId.Equals(threadId)) return true;
    return EMThreadKeyOf(m).Equals(key);
}
