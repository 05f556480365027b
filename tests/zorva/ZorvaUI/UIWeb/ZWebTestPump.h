// Runs the UI thread's loop for the GUI tests.
#pragma once

#include <functional>

namespace ztest {

// Until done() holds (true) or timeoutMs pass (false).
bool PumpUntil(const std::function<bool()>& done, int timeoutMs);
void PumpFor(int ms);

} // namespace ztest
