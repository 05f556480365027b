// <regex> for the crash tests. At -O1 with the sanitizers, g++ 12 warns
// about its own std::function internals (a false maybe-uninitialized).
#pragma once

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop
