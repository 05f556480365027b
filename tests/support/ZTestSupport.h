// Helpers the tests share: where the test data lives, reading files,
// hex, and running a reference program (python3, openssl) for comparison.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ztest {

// Folder of the repository.
std::string SourceDir();
// Path of a published vector file kept in the repository, e.g.
// "wycheproof/x25519_test.json" (under tests/zorva/crypto/data).
std::string TestDataPath(const std::string& relative);
// Debian's python3-cryptography-vectors folder.
std::string CryptoVectorsDir();

bool ReadFile(const std::string& path, std::string* out);
bool FileExists(const std::string& path);

std::vector<uint8_t> FromHex(const std::string& hex);
std::string ToHex(const uint8_t* data, size_t len);
inline std::string ToHex(const std::vector<uint8_t>& v) {
    return ToHex(v.data(), v.size());
}

// Runs a command through /bin/sh with `input` on its standard input and
// returns its standard output; *exitCode receives the exit status.
std::string RunCommand(const std::string& command, const std::string& input, int* exitCode);
// Runs Debian's python3 (not a user-installed one) on a script.
std::string RunPython(const std::string& script, const std::string& input, int* exitCode);

// CPU time the calling thread has used, in ms. Work bounds on hostile
// input are measured in it: a loaded machine stretches wall time, not this.
double ThreadCpuMs();

// Sets an environment variable for its scope (null value: unset).
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    std::string m_saved;
    bool m_had;
};

} // namespace ztest
