// Network result codes, numbered as the published libcurl codes: left in
// the connecting object (stream, TLS connection, HTTP request) and passed
// upward unchanged. A deeper step's code is never overwritten by a later,
// more general one.
#pragma once

#include <cstdint>

constexpr int32_t kZNetResultOk = 0;
constexpr int32_t kZNetResultHttpsOnly = 1; // also a malformed Content-Length
constexpr int32_t kZNetResultNotResolved = 6;
constexpr int32_t kZNetResultCouldNotConnect = 7; // also cancelled
constexpr int32_t kZNetResultBodyShort = 18;
constexpr int32_t kZNetResultOutOfMemory = 27;
constexpr int32_t kZNetResultTimedOut = 28;
constexpr int32_t kZNetResultTlsHandshake = 35;
constexpr int32_t kZNetResultBindFailed = 45;
constexpr int32_t kZNetResultNothingReceived = 52;
constexpr int32_t kZNetResultSendFailed = 55;
constexpr int32_t kZNetResultReceiveFailed = 56;
constexpr int32_t kZNetResultCertificate = 60;
constexpr int32_t kZNetResultPinnedKey = 90;
constexpr int32_t kZNetResultCertStatus = 91;
