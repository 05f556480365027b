/*
 * Supplies the curve tests with reference digests and parsed vector files. Digests come from a
 * single Python process fed one line per message, and records from a line-by-line scan that closes
 * a record at a blank line, a section header or the end of the file. Failures come back as empty
 * results, so callers have to check the counts they get.
 */
#include "EcTestHelpers.h"

#include <sstream>

#include "ZTestSupport.h"

namespace ectest {

std::vector<std::string> PythonDigests(const std::string& algo,
                                       const std::vector<std::string>& messagesHex) {
    return PythonDigests(std::vector<std::string>(messagesHex.size(), algo), messagesHex);
}

// algos needs an entry for each message, since both are read by the same index.
std::vector<std::string> PythonDigests(const std::vector<std::string>& algos,
                                       const std::vector<std::string>& messagesHex) {
    std::string input;
    for (size_t i = 0; i < messagesHex.size(); ++i) {
        const std::string& m = messagesHex[i];
        // The script splits each line into two fields, so an empty message needs the "-"
        // placeholder.
        input += algos[i] + " " + (m.empty() ? "-" : m) + "\n";
    }
    std::string script =
        "import sys, hashlib\n"
        "for line in sys.stdin:\n"
        "    a, m = line.split()\n"
        "    print(hashlib.new(a, bytes.fromhex('' if m == '-' else m)).hexdigest())\n";
    int rc = -1;
    std::string out = ztest::RunPython(script, input, &rc);
    std::vector<std::string> digests;
    if (rc != 0) return digests;
    std::istringstream lines(out);
    for (std::string d; lines >> d;)
        digests.push_back(d);
    // A short or long reply would pair digests with the wrong messages, so all of it is dropped.
    if (digests.size() != messagesHex.size()) digests.clear();
    return digests;
}

std::vector<CavpRecord> ReadCavp(const std::string& path) {
    std::vector<CavpRecord> out;
    std::string text;
    if (!ztest::ReadFile(path, &text)) return out;
    std::istringstream lines(text);
    std::string section;
    CavpRecord rec;
    auto flush = [&] {
        if (!rec.fields.empty()) {
            rec.section = section;
            out.push_back(rec);
        }
        rec.fields.clear();
    };
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) {
            flush();
        } else if (line[0] == '[' && line.rfind("[B.", 0) != 0) {
            // The open record must be closed before section changes, or it would be filed under
            // the new header.
            flush();
            section = line.substr(1, line.find(']') - 1);
        } else if (line[0] != '#') {
            auto eq = line.find(" = ");
            if (eq != std::string::npos) rec.fields[line.substr(0, eq)] = line.substr(eq + 3);
        }
    }
    // Keeps the last record when no blank line follows it.
    flush();
    return out;
}

std::string FitHex(const std::string& hex, size_t bytes) {
    // An odd digit count gets a leading zero so that digits pair into bytes: "abc" fitted to 3
    // bytes becomes "0abc", then "000abc".
    std::string h = hex.size() % 2 ? "0" + hex : hex;
    // Values written wider than the curve carry zero bytes in front.
    while (h.size() > 2 * bytes && h.compare(0, 2, "00") == 0)
        h.erase(0, 2);
    if (h.size() >= 2 * bytes) return h.substr(0, 2 * bytes);
    return Zeros(bytes - h.size() / 2) + h;
}

std::string Zeros(size_t bytes) {
    return std::string(2 * bytes, '0');
}

} // namespace ectest
