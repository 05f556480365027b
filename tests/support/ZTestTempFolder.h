// A private scratch folder (mkdtemp under /tmp, 0700) for one test or
// fixture, removed with everything in it when the object goes.
#pragma once

#include <string>

namespace ztest {

class TempFolder {
public:
    // prefix: the folder's name before the random part, e.g. "ostrel-bus".
    explicit TempFolder(const char* prefix);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // Empty when the folder could not be made.
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

} // namespace ztest
