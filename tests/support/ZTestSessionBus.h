// A private D-Bus session bus for desktop tests: dbus-daemon from a
// temporary folder, on a socket there, with no service files (nothing is
// started behind the test's back; a call to a name nobody owns fails at
// once instead of waiting for its timeout), stopped by pid.
//
// The constructor already sets DBUS_SESSION_BUS_ADDRESS for this process
// and its children, to the socket Start will serve: made early (a static),
// nothing in the process can reach another bus before the test starts
// this one (a failed connection is not kept, and no bus is launched for the
// display). The destructor stops the bus and unsets the variable.
#pragma once

#include <string>

#include "ZTestProcess.h"
#include "ZTestTempFolder.h"

namespace ztest {

class TestSessionBus {
public:
    TestSessionBus();
    ~TestSessionBus();
    TestSessionBus(const TestSessionBus&) = delete;
    TestSessionBus& operator=(const TestSessionBus&) = delete;

    // Starts the daemon; true at once when it already runs.
    bool Start(std::string* error);
    const std::string& Address() const { return m_address; }

private:
    TempFolder m_folder{"zorva-bus"};
    Process m_daemon;
    std::string m_address;
};

// The test program's one bus, made on first use (use it from a namespace-
// scope reference to make it before anything else runs) and kept until the
// program ends: GIO ends a process (SIGTERM) whose session bus connection
// closes, so a bus the process may have used must outlive its tests.
TestSessionBus& SharedSessionBus();

} // namespace ztest
