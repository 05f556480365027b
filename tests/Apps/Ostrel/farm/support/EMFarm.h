// The farm as the end-to-end tests see it: the description named by
// OSTREL_MAIL_FARM (scripts/mail-farm), or, when the suite runs on its own,
// a farm it starts itself for its whole run. Its CA becomes the system
// trust store of the test process before the first job, and every host
// name under ".test" resolves to 127.0.0.1.
#pragma once

#include <cstdint>
#include <string>

#include "EMAccount.h"
#include "ZTestMailFarm.h"

namespace emfarm {

const ztest::MailFarmInfo& Farm();

// An account of the farm's user for the named port entry (e.g.
// "main.imaps"), host 127.0.0.1, the given security and mechanism.
EMAccount Account(const std::string& portName, int32_t security, int32_t saslMech = kEMSaslLogin,
                  const std::string& password = ztest::kFarmPassword);

// Sends the account through the farm's proxy named ("dante", "microsocks",
// "tinyproxy") as type; login: with the farm's proxy user and password.
void AddProxy(EMAccount& account, int32_t type, const std::string& proxy, bool login);

// A doveadm command against one of the farm's dovecots ("main" ...), as
// the user the server runs as, input on its standard input; its output,
// *exitCode (may be null) gets the status.
std::string Doveadm(const std::string& server, const std::string& arguments,
                    const std::string& input = "", int* exitCode = nullptr);

} // namespace emfarm
