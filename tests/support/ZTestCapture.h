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
        return m_text[0];
    }
    const std::string& Err() {
        Restore();
        return m_text[1];
    }

private:
    FILE* m_file[2];
    int m_saved[2];
    std::string m_text[2];
    bool m_restored = false;
};

} // namespace ztest
