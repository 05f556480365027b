// Reading an account from the page's arguments, and deciding whether a
// connection test may use a saved account's secrets.
#pragma once

struct EMAccount;

namespace EMBridge {

// Every key "em.saveAccount" reads.
void ReadAccountArgs(const char* json, EMAccount* out);
// The keys a connection test reads; an empty user name is the address.
void ReadTestAccountArgs(const char* json, EMAccount* out);
// True when the test reaches the same servers as the stored account, as
// the same user and through the same proxy: only then may its stored
// password (and proxy password) go there.
bool SameServersAndUser(const EMAccount& test, const EMAccount& stored);

} // namespace EMBridge
