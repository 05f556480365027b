/*
 * Finds fixtures under the source directory, opens fonts from memory and looks up crafted glyph
 * numbers by name.
 */
#include "ZTextTestUtil.h"

#include "ZTestSupport.h"

#include <fstream>
#include <map>
#include <sstream>

namespace ztext {

std::string FixturePath(const char* name) {
    return ztest::SourceDir() + "/tests/zorva/ZorvaUI/text/data/" + name;
}

void LoadFont(const std::string& path, LoadedFont* out) {
    // The font is opened over out->bytes, so the read must come first and succeed.
    out->ok = ztest::ReadFile(path, &out->bytes) &&
              ZFontOpen(&out->info, reinterpret_cast<const uint8_t*>(out->bytes.data()),
                        out->bytes.size());
}

int32_t CraftedGlyph(const char* name) {
    static std::map<std::string, int32_t> ids;
    // The file is parsed on first use and kept; an unknown name gives -1.
    if (ids.empty()) {
        std::ifstream in(FixturePath("crafted_composite.txt"));
        std::string n;
        int32_t id;
        while (in >> n >> id)
            ids[n] = id;
    }
    auto it = ids.find(name);
    return it == ids.end() ? -1 : it->second;
}

} // namespace ztext
