// The store's contacts by address, for operations that look up the senders
// of many messages at once. An address finds the first contact in table
// order whose email is the same address (whole, ignoring ASCII case and
// surrounding blanks), as EMStore::LookupContactFlags does one at a time.
// Valid while the contact table is unchanged.
#pragma once

#include <cstdint>

#include "EMContact.h"
#include "EMTextSet.h"
#include "ZString.h"

class EMContactIndex {
public:
    EMContactIndex() = default;
    ~EMContactIndex();
    EMContactIndex(const EMContactIndex&) = delete;
    EMContactIndex& operator=(const EMContactIndex&) = delete;

    // False without memory; Find then finds nothing.
    bool Build();
    const EMContact* Find(const ZString& address) const;
    bool IsVip(const ZString& address) const {
        const EMContact* c = Find(address);
        return c && c->isVip;
    }

private:
    EMTextSet m_emails;
    int32_t* m_contactOf = nullptr; // email number -> first contact index
};
