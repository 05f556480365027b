// The current test again in a new process of the same test program, with
// extra environment variables: for what a process reads only once, such as
// its system trust store ($SSL_CERT_FILE).
//
//   TEST(Suite, Name) {
//       if (!ztest::InRerun()) {
//           std::string out;
//           ASSERT_EQ(ztest::RerunCurrentTest({"SSL_CERT_FILE=" + ca}, &out), 0) << out;
//           return;
//       }
//       ... the test itself, inside ...
//   }
#pragma once

#include <string>
#include <vector>

namespace ztest {

bool InRerun();
// Entries are "NAME=value"; values are passed as they are (no quotes in
// them). The exit status of the re-run (0: the test ran and passed) and
// its output in *output.
int RerunCurrentTest(const std::vector<std::string>& env, std::string* output);

} // namespace ztest
