// Reader for NIST CAVP response files (.rsp): "[Name = value]" section
// headers, "Key = value" lines and records separated by blank lines.
#pragma once

#include "ZTestSupport.h"

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace ztest {

struct RspRecord {
    std::map<std::string, std::string> section; // headers in force for this record
    std::map<std::string, std::string> values;
    bool Has(const std::string& key) const { return values.count(key) != 0; }
    const std::string& Get(const std::string& key) const {
        static const std::string empty;
        auto it = values.find(key);
        return it == values.end() ? empty : it->second;
    }
    std::vector<uint8_t> Hex(const std::string& key) const { return FromHex(Get(key)); }
    long Int(const std::string& key) const { return std::stol(Get(key)); }
};

inline std::string RspTrim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    size_t e = s.find_last_not_of(" \t\r");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Splits "Key = value" at the first '='; a line without one gets an empty value.
inline void RspSplit(const std::string& line, std::string* key, std::string* value) {
    size_t eq = line.find('=');
    *key = RspTrim(line.substr(0, eq));
    *value = eq == std::string::npos ? std::string() : RspTrim(line.substr(eq + 1));
}

// Every record of the file, in order; empty when the file cannot be read.
inline std::vector<RspRecord> LoadRsp(const std::string& path) {
    std::vector<RspRecord> records;
    std::string text;
    if (!ReadFile(path, &text)) return records;
    std::istringstream in(text);
    std::string line;
    std::map<std::string, std::string> section;
    RspRecord current;
    bool inSection = false; // consecutive headers belong to one section
    auto flush = [&] {
        if (!current.values.empty()) {
            current.section = section;
            records.push_back(current);
        }
        current.values.clear();
    };
    while (std::getline(in, line)) {
        line = RspTrim(line);
        if (line.empty() || line[0] == '#') {
            if (line.empty()) flush();
            continue;
        }
        std::string key, value;
        if (line[0] == '[') {
            flush();
            if (!inSection) section.clear();
            inSection = true;
            RspSplit(line.substr(1, line.size() - 2), &key, &value);
            section[key] = value;
            continue;
        }
        inSection = false;
        RspSplit(line, &key, &value);
        current.values[key] = value;
    }
    flush();
    return records;
}

} // namespace ztest
