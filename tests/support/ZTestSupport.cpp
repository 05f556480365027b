/*
 * Collects helpers for tests: data paths, file reading, hex conversion, child commands, scoped
 * environment variables and thread CPU time. RunPython builds on RunCommand, which feeds input
 * from a temporary file and collects standard output through a pipe. Both report the outcome
 * through exitCode, which must not be null.
 */
#include "ZTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace ztest {

std::string SourceDir() {
    return ZORVA_SOURCE_DIR;
}

std::string TestDataPath(const std::string& relative) {
    return SourceDir() + "/tests/zorva/crypto/data/" + relative;
}

std::string CryptoVectorsDir() {
    return "/usr/lib/python3/dist-packages/cryptography_vectors";
}

bool ReadFile(const std::string& path, std::string* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    *out = ss.str();
    return true;
}

bool FileExists(const std::string& path) {
    struct stat st;
    // stat follows links, so a dangling link counts as missing, while a folder counts as existing.
    return stat(path.c_str(), &st) == 0;
}

// Stops at the first pair that isn't hex and ignores an odd last digit: "0aFfzz" gives the bytes
// 10 and 255, and "0aF" gives only 10.
std::vector<uint8_t> FromHex(const std::string& hex) {
    std::vector<uint8_t> out;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
        if (hi < 0 || lo < 0) break;
        out.push_back(uint8_t(hi << 4 | lo));
    }
    return out;
}

// Writes the high half of each byte first, so 63 becomes "3f".
std::string ToHex(const uint8_t* data, size_t len) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    s.reserve(len * 2);
    for (size_t i = 0; i < len; i++) {
        s.push_back(digits[data[i] >> 4]);
        s.push_back(digits[data[i] & 15]);
    }
    return s;
}

std::string RunCommand(const std::string& command, const std::string& input, int* exitCode) {
    // Input goes through a temporary file so large inputs cannot deadlock the pipe.
    char inPath[] = "/tmp/ztest-in-XXXXXX";
    int fd = mkstemp(inPath);
    if (fd < 0) {
        *exitCode = -1;
        return {};
    }
    size_t off = 0;
    while (off < input.size()) {
        ssize_t n = write(fd, input.data() + off, input.size() - off);
        if (n <= 0) break;
        off += size_t(n);
    }
    close(fd);
    // The parentheses make the redirection cover the whole command, even one with several parts.
    // The shell interprets the text, so the caller must quote arguments.
    std::string full = "(" + command + ") < " + inPath;
    FILE* p = popen(full.c_str(), "r");
    std::string out;
    if (p) {
        char buf[65536];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        // pclose waits for the shell to end. An end by a signal has no exit code and is reported
        // as -1.
        int st = pclose(p);
        *exitCode = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    } else {
        *exitCode = -1;
    }
    unlink(inPath);
    return out;
}

// The script gets a file of its own because standard input carries the input text.
std::string RunPython(const std::string& script, const std::string& input, int* exitCode) {
    char path[] = "/tmp/ztest-py-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) {
        *exitCode = -1;
        return {};
    }
    if (write(fd, script.data(), script.size()) != ssize_t(script.size())) {
        close(fd);
        unlink(path);
        *exitCode = -1;
        return {};
    }
    close(fd);
    std::string out = RunCommand(std::string("/usr/bin/python3 ") + path, input, exitCode);
    unlink(path);
    return out;
}

} // namespace ztest

namespace ztest {

ScopedEnv::ScopedEnv(const char* name, const char* value) : m_name(name) {
    const char* old = getenv(name);
    // Remembered apart from the text, so that an empty variable is restored as empty and not
    // removed.
    m_had = old != nullptr;
    if (old) m_saved = old;
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
    if (m_had)
        setenv(m_name.c_str(), m_saved.c_str(), 1);
    else
        unsetenv(m_name.c_str());
}

} // namespace ztest

namespace ztest {
// Counts only time the calling thread spends on a processor, so sleeping adds nothing. Use the
// difference of two calls on one thread; 2 s and 500000 ns give 2000.5.
double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}
} // namespace ztest
