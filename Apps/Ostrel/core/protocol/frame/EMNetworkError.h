// What the account jobs tell the user about a server they could not reach,
// and which accounts never reach a server at all.
#pragma once

#include <cstdint>

#include "ZString.h"

struct EMAccount;
struct EMProtoTrace;

namespace EMProtocol {

// The user text of a failed connect, upgrade or handshake with a network
// result code (ZNetResultCode.h) for host:port; inside a cancelled job
// always "网络任务已取消". Null out does nothing.
void FormatNetworkError(int32_t code, const char* host, uint16_t port, ZString* out);

// A demo account, served by the in-process engines instead of a network:
// its id is one of the workspace's demo ids, or host (the server the job
// would contact) equals a demo host name, ASCII case ignored. An empty host
// alone makes no account a demo one (see CheckServerHost).
bool IsSimulatedAccount(const EMAccount* account, const char* host);

// Whether a real server job may contact host: false with the user text in
// *error (may be null) when it is empty ("no server configured") or holds
// a control byte or a space, which would end up raw in a protocol line.
bool CheckServerHost(const char* host, ZString* error);

// The trace's common part: id = idPrefix and the Unix seconds, the time,
// account, protocol, host, port, security name of the security code, ok,
// the duration since startMs (ZTime::NowMs at the job's entry; 1 when the
// clock went backwards), summary and transcript.
void FillTrace(EMProtoTrace* trace, const char* idPrefix, const EMAccount& account,
               const char* protocol, const char* host, uint16_t port, int32_t security, bool ok,
               int64_t startMs, const ZString& summary, const ZString& transcript);

// "SSL/TLS" for 0, "STARTTLS" for 1, "PLAIN" for any other value.
const char* SecurityName(int32_t security);

} // namespace EMProtocol
