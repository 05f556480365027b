/*
 * Runs a dbus-daemon on a socket in a temporary folder and points this process's environment at
 * it. The address is fixed at construction; Start writes the configuration for that same path,
 * launches the daemon and waits for the address it prints.
 */
#include "ZTestSessionBus.h"

#include <cstdlib>
#include <fstream>

namespace ztest {

namespace {

std::string Config(const std::string& socket) {
    return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n"
           "  <type>session</type>\n"
           "  <listen>unix:path=" +
           socket +
           "</listen>\n"
           "  <auth>EXTERNAL</auth>\n"
           "  <policy context=\"default\">\n"
           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
           "    <allow eavesdrop=\"true\"/>\n"
           "    <allow own=\"*\"/>\n"
           "  </policy>\n"
           "</busconfig>\n";
}

} // namespace

// Reads m_folder, which must therefore stay declared before m_address.
TestSessionBus::TestSessionBus() : m_address("unix:path=" + m_folder.Path() + "/bus") {
    setenv("DBUS_SESSION_BUS_ADDRESS", m_address.c_str(), 1);
}

TestSessionBus::~TestSessionBus() {
    m_daemon.Stop();
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

bool TestSessionBus::Start(std::string* error) {
    if (m_daemon.Running()) return true;
    std::string config = m_folder.Path() + "/session.conf";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // daemon reads it.
    std::ofstream(config) << Config(m_folder.Path() + "/bus");
    ProcessOptions options;
    options.argv = {"dbus-daemon", "--config-file=" + config, "--nofork", "--print-address=1"};
    options.pipeStdout = true;
    options.workDir = m_folder.Path();
    if (!m_daemon.Start(options, error)) return false;
    std::string address;
    // The address line comes once the socket listens.
    if (!m_daemon.ReadLine(&address, 10000) || address.find(m_address) != 0) {
        *error = "dbus-daemon gave no address: " + address;
        m_daemon.Stop();
        return false;
    }
    return true;
}

TestSessionBus& SharedSessionBus() {
    static TestSessionBus bus;
    return bus;
}

} // namespace ztest
