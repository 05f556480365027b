// Helpers of the crash tests: temporary folders, running a child program
// with a time limit, and reading a report back.
#pragma once

#include <string>
#include <vector>

namespace crashtest {

// A fresh folder under /tmp, removed with everything in it.
struct TempDir {
    std::string path;
    TempDir();
    ~TempDir();
};

struct ChildResult {
    bool finished; // false: still running at the time limit, then killed
    int status;    // as waitpid gives it
    int pid;
    std::string out, err;
};

// Runs argv[0] with the arguments, collecting both output streams; env
// holds "NAME=value" settings added to the child's environment.
ChildResult RunChild(const std::vector<std::string>& argv, int timeoutMs,
                     const std::vector<std::string>& env = {});

std::vector<std::string> ReadLines(const std::string& path);
std::string ReadText(const std::string& path);
// Names of the entries of a folder.
std::vector<std::string> ListDir(const std::string& path);

// Function holding a module offset, as addr2line names it without its
// parameter list ("??" when unknown).
std::string FunctionAt(const std::string& module, unsigned long long offset);

} // namespace crashtest
