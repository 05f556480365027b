// The envelope inside a script the web view runs for the page:
// "window.__zorvaRecv(JSON.parse("<literal>"))" -> the literal's text, or
// "" for any other script.
#pragma once

#include <string>

namespace ztest {

std::string EnvelopeText(const std::string& script);

} // namespace ztest
