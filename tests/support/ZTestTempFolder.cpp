/*
 * Creates a uniquely named folder under /tmp and removes it through the shell; an empty path means
 * there is nothing to remove.
 */
#include "ZTestTempFolder.h"

#include <cstdlib>
#include <unistd.h>
#include <vector>

#include "ZTestSupport.h"

namespace ztest {

TempFolder::TempFolder(const char* prefix) {
    std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
    // mkdtemp overwrites the X's in place, so it needs a writable, zero-terminated copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    if (mkdtemp(name.data()) != nullptr) m_path = name.data();
}

TempFolder::~TempFolder() {
    if (m_path.empty()) return;
    int code = 0;
    RunCommand("rm -rf '" + m_path + "'", "", &code);
}

} // namespace ztest
