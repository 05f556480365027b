/*
 * Computes reference digests by piping all messages through one Python run, one hex line each way,
 * and builds strings of zero hex digits.
 */
#include "EcTestHelpers.h"

#include <sstream>

#include "ZTestSupport.h"

namespace ectest {

std::vector<std::string> PythonDigests(const std::string& algo,
                                       const std::vector<std::string>& messagesHex) {
    std::string input;
    // An empty message travels as "-", which the script turns back into no bytes.
    for (const std::string& m : messagesHex)
        input += (m.empty() ? "-" : m) + "\n";
    std::string script = "import sys, hashlib\n"
                         "for line in sys.stdin:\n"
                         "    m = line.strip()\n"
                         "    print(hashlib.new('" +
                         algo + "', bytes.fromhex('' if m == '-' else m)).hexdigest())\n";
    int rc = -1;
    std::string out = ztest::RunPython(script, input, &rc);
    std::vector<std::string> digests;
    if (rc != 0) return digests;
    std::istringstream lines(out);
    for (std::string d; lines >> d;)
        digests.push_back(d);
    // Callers match digests to messages by index, so a partial answer is dropped whole.
    if (digests.size() != messagesHex.size()) digests.clear();
    return digests;
}

std::string Zeros(size_t bytes) {
    // Two hex digits per byte: Zeros(3) is "000000".
    return std::string(2 * bytes, '0');
}

} // namespace ectest
