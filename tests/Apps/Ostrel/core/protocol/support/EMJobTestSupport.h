// Runs test bodies as account jobs through the real frame (own loop,
// scheduler, coroutine and the kind's token), and makes test accounts.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "EMAccount.h"
#include "EMJobFrame.h"
#include "ZBytes.h"
#include "ZTestTrustme.h"

namespace emtest {

struct JobResult {
    bool ok = false;
    bool bodyRan = false;
    std::string error;
};

// The body runs inside the job's coroutine; it sets context.ok itself.
JobResult RunJob(int32_t kind, const std::function<void(EMJobContext&)>& body);

// An account for host:port with the given security, login alice/password,
// no proxy; an id that is no demo id.
EMAccount TestAccount(const std::string& host, uint16_t port, int32_t security,
                      const std::string& password = "s3cret");

// The process-wide test CA (trustme) for "localhost", "127.0.0.1" and
// "imap.test", made the system trust store on first use.
const ztest::TrustmeCa& SharedTestCa();

std::string Str(const ZString& text);
std::string Bytes(const ZBytes& bytes);

} // namespace emtest
