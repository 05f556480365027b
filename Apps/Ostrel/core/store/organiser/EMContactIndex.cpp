/*
 * Finds the contact that has a given address without scanning the address book for each question.
 * Build numbers the distinct trimmed addresses in a text set and keeps, under each number, the
 * table position of the first contact with it; Find goes from address to number to contact. Build
 * has to run first, and its positions hold only while the contact table stays unchanged.
 */
#include "EMContactIndex.h"

#include "EMStoreBlock.h"
#include "EMTextMatch.h"
#include "ZAlloc.h"

EMContactIndex::~EMContactIndex() {
    ZFree(m_contactOf);
}

bool EMContactIndex::Build() {
    const EMStoreTable<EMContact>& contacts = EMStoreState().contacts;
    // One entry more than there are contacts, so an empty book still asks for a block of non-zero
    // size.
    m_contactOf = static_cast<int32_t*>(ZMalloc(sizeof(int32_t) * (uint64_t(contacts.count) + 1)));
    if (!m_contactOf || !m_emails.Init(contacts.count, true)) return false;
    for (int32_t i = 0; i < contacts.count; i++) {
        const char* email = contacts.items[i].email.CStr();
        int32_t length = contacts.items[i].email.Length();
        EMTrimSpan(&email, &length);
        if (length == 0) continue;
        int32_t before = m_emails.Count();
        int32_t number = m_emails.Add(email, length);
        // With 3 addresses known, a new one gets number 3 and is recorded; a repeat gets its old
        // number, say 1, and is passed over.
        if (number >= before) m_contactOf[number] = i; // new: the first contact keeps it
    }
    return true;
}

const EMContact* EMContactIndex::Find(const ZString& address) const {
    const char* text = address.CStr();
    int32_t length = address.Length();
    EMTrimSpan(&text, &length);
    if (length == 0 || !m_contactOf) return nullptr;
    int32_t number = m_emails.Find(text, length);
    return number < 0 ? nullptr : &EMStoreState().contacts.items[m_contactOf[number]];
}
