// Tests that need their own network: the current test runs again in a new
// network and mount namespace (unshare), where only a loopback interface
// exists, the test's own files stand over /etc/hosts and /etc/resolv.conf,
// and every port may be bound without privileges. Nothing there can reach
// another machine, and other agents' servers cannot collide with its ports.
//
//   TEST(Suite, Name) {
//       if (!ztest::InPrivateNetwork()) {
//           std::string out;
//           ASSERT_EQ(ztest::RerunInPrivateNetwork(setup, &out), 0) << out;
//           return;
//       }
//       ... the test itself, inside ...
//   }
#pragma once

#include <string>

namespace ztest {

struct PrivateNetwork {
    std::string hosts = "127.0.0.1 localhost\n::1 localhost\n";
    std::string resolvConf = "nameserver 127.0.0.1\noptions timeout:5 attempts:1\n";
};

bool InPrivateNetwork();
// The exit status of the re-run (0: it passed); its output in *output.
int RerunInPrivateNetwork(const PrivateNetwork& setup, std::string* output);

} // namespace ztest
