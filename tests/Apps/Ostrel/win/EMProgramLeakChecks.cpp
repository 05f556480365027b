// In sanitizer builds the program the tests start is instrumented too: it
// gets the same suppressions of the GUI libraries' process-long caches as
// this test program, through the environment it inherits.
#include <cstdlib>
#include <string>

namespace {

[[maybe_unused]] const bool kSuppressionsHandedOn = [] {
    std::string options = std::string("suppressions=") + ZORVA_LSAN_SUPPRESSIONS;
    return setenv("LSAN_OPTIONS", options.c_str(), 0) == 0;
}();

} // namespace
