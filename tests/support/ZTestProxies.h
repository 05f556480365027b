// Real proxies for the network and mail tests, as TestServer specs on
// {port} (127.0.0.1), run as "nobody" when the tests run as root.
#pragma once

#include <string>

#include "ZTestServer.h"

namespace ztest {

// danted: SOCKS4 and SOCKS5 without authentication, connects to
// 127.0.0.0/8 only, port 9 refused.
ServerSpec DanteSpec();
// microsocks: SOCKS5 with a username and password.
ServerSpec MicrosocksSpec(const std::string& user, const std::string& password);
// tinyproxy: plain forwarding and HTTP CONNECT to any port for 127.0.0.1
// clients, with Basic authentication when a user is given (a wrong one gets
// 407).
ServerSpec TinyproxySpec(const std::string& user = "", const std::string& password = "");
// squid: CONNECT for 127.0.0.1 clients, nothing cached or logged.
ServerSpec SquidSpec();

} // namespace ztest
