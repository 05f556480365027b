/*
 * Runs the current test a second time, as a filtered child process inside new network and mount
 * namespaces. RerunInPrivateNetwork writes the two resolver files to a temporary folder and builds
 * one shell command around the test binary. That command sets a marker variable, which
 * InPrivateNetwork reads, so the child takes the test's inner branch instead of starting yet
 * another run.
 */
#include "ZTestNetns.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

#include "ZTestServer.h"
#include "ZTestSupport.h"

namespace ztest {

namespace {

constexpr const char* kMarker = "ZTEST_PRIVATE_NETWORK";

bool Write(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    return bool(out);
}

} // namespace

bool InPrivateNetwork() {
    const char* value = getenv(kMarker);
    return value && value[0] == '1';
}

int RerunInPrivateNetwork(const PrivateNetwork& setup, std::string* output) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string dir = MakeTempDir("netns");
    // The order of the checks matters: nothing is written until the folder is known to exist.
    if (!test || n <= 0 || dir.empty() || !Write(dir + "/hosts", setup.hosts) ||
        !Write(dir + "/resolv.conf", setup.resolvConf)) {
        *output = "cannot prepare the private network";
        RemoveTree(dir);
        return -1;
    }
    // readlink adds no terminator; the size passed to it left one byte free for this.
    self[n] = 0;
    std::string filter = std::string(test->test_suite_name()) + "." + test->name();
    // A user namespace stands in for root where the tests run unprivileged.
    std::string unshare = geteuid() == 0 ? "unshare -m -n" : "unshare -r -m -n";
    // A new network namespace starts with its loopback down. The bind mounts stay inside the new
    // mount namespace, so the machine's own files are untouched. "$0" is the test binary, given
    // after the script, and exec makes its exit status that of the command.
    std::string inside = "ip link set lo up"
                         " && echo 0 > /proc/sys/net/ipv4/ip_unprivileged_port_start"
                         " && mount --bind " +
                         dir + "/hosts /etc/hosts && mount --bind " + dir +
                         "/resolv.conf /etc/resolv.conf && exec \"$0\" --gtest_filter=" + filter;
    std::string command = kMarker;
    command += "=1 " + unshare + " /bin/sh -c '" + inside + "' '" + self + "' 2>&1";
    int code = -1;
    *output = RunCommand(command, "", &code);
    RemoveTree(dir);
    // A filter that matched nothing also exits 0.
    if (code == 0 && output->find("[  PASSED  ] 1 test.") == std::string::npos) return -1;
    return code;
}

} // namespace ztest
