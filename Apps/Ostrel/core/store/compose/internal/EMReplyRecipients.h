// Who a reply to a stored message goes to: the one rule behind the quick
// reply and the composer's Reply and Reply all (the page reads it with the
// message's details).
//  - A message the user sent (its From is an address of one of the user's
//    accounts) is answered to its To recipients, else to its Cc ones.
//  - Any other message to its Reply-To, else to its From.
//  - Reply all also copies the original To and Cc.
//  - Never to an address of the user's accounts, never to one address twice
//    (addresses compare ignoring ASCII case), never to a mailbox without an
//    address a send could take (a name alone): a Reply-To that holds none
//    counts as absent, and of several mailboxes those with one are kept.
// An empty To means there is no one to reply to (the Cc is then empty too):
// such a reply is refused, never sent to the user alone.
#pragma once

#include <cstdint>

#include "EMMessage.h"
#include "EMStoreTable.h"
#include "ZString.h"

// One recipient; the name is empty when the header gave none.
struct EMReplyMailbox {
    ZString name;
    ZString address;

    static EMReplyMailbox& Assign(EMReplyMailbox& target, const EMReplyMailbox& source) {
        target.name = source.name;
        target.address = source.address;
        return target;
    }
};

using EMReplyMailboxes = EMStoreTable<EMReplyMailbox>;

struct EMReplyRecipients {
    EMReplyMailboxes to{0};
    EMReplyMailboxes cc{0};
};

inline constexpr char kEMTextNoReplyRecipient[] =
    "没有可回复的收件人：除了您自己的地址，原邮件没有发件人或收件人";

// The recipients of a reply (all: a reply to all) to the message, by the
// rule above, against the accounts the store holds now. False without
// memory.
bool EMBuildReplyRecipients(const EMMessage& message, bool all, EMReplyRecipients* out);

// "Name" <address>, ... as a compose record's address list takes them.
ZString EMReplyAddressList(const EMReplyMailboxes& mailboxes);
