// Redirects standard output and error into files for a scope, so a test can
// read what was printed (log lines, warnings).
#pragma once

#include <cstdio>
#include <string>

namespace ztest {

class OutputCapture {
public:
    OutputCapture();
    ~OutputCapture() { Restore(); }
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;

    // Puts the streams back and keeps what was captured; later calls do
    // nothing.
    void Restore();
    const std::string& Out() {
        Restore();
        return text_[0];
    }
    const std::string& Err() {
        Restore();
        return text_[1];
    }

private:
    FILE* file_[2];
    int saved_[2];
    std::string text_[2];
    bool restored_ = false;
};

} // namespace ztest
