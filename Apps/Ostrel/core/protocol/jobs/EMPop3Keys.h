// The keys of POP3 mail from a server without UIDL. A message is known by
// the digest of its header block ("pop3-head-" and 32 hex digits). Where
// several messages share that block (alerts sent in one second), each is
// known by the digest of all its bytes as well ("pop3-head-", the header
// digest, "-", the whole digest), so that its key never depends on which
// look-alikes the server holds beside it. Stores of earlier versions
// numbered look-alikes instead ("-2", "-3", ...).
#pragma once

#include <cstdint>

#include "EMMailDigest.h"
#include "ZString.h"

enum class EMPop3KeyKind { kOther, kHead, kNumbered, kWhole };

namespace EMProtocol {

// "pop3-head-<head>", or with whole "pop3-head-<head>-<whole>".
void Pop3HeadKey(ZString& out, const EMMailDigest& head, const EMMailDigest* whole = nullptr);
// Which of the header-digest keys the text is, with its digests (whole
// only for kWhole); kOther for any other text.
EMPop3KeyKind ParsePop3Key(const ZString& key, EMMailDigest* head, EMMailDigest* whole);

// The header digests whose messages are keyed by their whole bytes: those
// more than one message of the maildrop shares, and those the store
// already holds under a numbered or whole key (a look-alike once shared
// the block, and a later one must not take its key).
class EMPop3LookAlikes {
public:
    EMPop3LookAlikes() = default;
    ~EMPop3LookAlikes();
    EMPop3LookAlikes(const EMPop3LookAlikes&) = delete;
    EMPop3LookAlikes& operator=(const EMPop3LookAlikes&) = delete;

    // server: the digests of the maildrop's messages (count of them, may
    // be none); held: the store's POP3 keys. False without memory.
    bool Build(const EMMailDigest* server, int32_t count, const ZString* held, int32_t heldCount);
    bool Shared(const EMMailDigest& head) const;

private:
    EMMailDigest* m_shared = nullptr;
    int32_t m_count = 0;
};

} // namespace EMProtocol
