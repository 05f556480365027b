// The real peers of the network tests, started through the TestServer
// harness on 127.0.0.1 at free ports, as an unprivileged user when the tests
// run as root.
#pragma once

#include <string>

#include "ZTestServer.h"

namespace ztest {

// socat running `command` (through /bin/sh) for every connection; extra
// listen options (",linger=0") may follow the address.
ServerSpec SocatSpec(const std::string& name, const std::string& command,
                     const std::string& listenOptions = "");
// An echo server.
ServerSpec SocatEchoSpec();

} // namespace ztest
