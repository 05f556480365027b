// Helpers of the reader tests: record strings as std::string, the forms in
// which our results are compared with python's, and the python corpora.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EMMessage.h"
#include "ZString.h"
#include "ZTestSupport.h"
#include "ZTestText.h"
#include <nlohmann/json.hpp>

namespace emtest {

using ztest::Str;

// Line ends differ between the two readers only in ways mail programs
// ignore: CR LF against LF, and a final line end.
inline std::string Normal(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); i++)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

inline std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return s;
}

// Texts cross to python as hexadecimal, one a line.
inline std::string Hex(const std::string& s) {
    return ztest::ToHex(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

inline std::string Unhex(const std::string& h) {
    auto v = ztest::FromHex(h);
    return std::string(v.begin(), v.end());
}

inline std::vector<std::string> Lines(const std::string& out) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(out.substr(start, end - start));
    return lines;
}

// The JSON list printed by the corpus script data/<script>.
inline nlohmann::json PythonCorpus(const char* script) {
    std::string text;
    std::string path = ztest::SourceDir() + "/tests/Apps/Ostrel/core/mime/data/" + script;
    EXPECT_TRUE(ztest::ReadFile(path, &text)) << path;
    int exitCode = -1;
    std::string output = ztest::RunPython(text, "", &exitCode);
    EXPECT_EQ(exitCode, 0) << script;
    return nlohmann::json::parse(output, nullptr, false);
}

// The message's attachments, in order, as python's reading lists them.
inline void ExpectAttachments(const EMMessage& m, const nlohmann::json& attachments) {
    ASSERT_EQ(size_t(m.attachmentCount), attachments.size());
    for (size_t a = 0; a < attachments.size(); a++) {
        const EMAttachment& slot = m.attachments[a];
        EXPECT_EQ(Str(slot.fileName), attachments[a]["name"]);
        EXPECT_EQ(Lower(Str(slot.mimeType)), attachments[a]["type"]);
        EXPECT_EQ(Str(slot.sha256), attachments[a]["sha256"]);
        EXPECT_EQ(Str(slot.contentId), attachments[a]["cid"]);
    }
}

} // namespace emtest
