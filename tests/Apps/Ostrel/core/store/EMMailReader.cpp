/*
 * Hands raw messages to a python script and returns its findings as JSON, with ReadBuilt first
 * turning store records into raw bytes and then taking the same path through ReadMail.
 */
#include "EMMailReader.h"

#include <gtest/gtest.h>

#include "EMMimeWriter.h"
#include "ZBytes.h"
#include "ZTestSupport.h"
#include <nlohmann/json.hpp>

namespace emstoretest {

nlohmann::json ReadMail(const std::vector<std::string>& raws) {
    nlohmann::json input = nlohmann::json::array();
    // Base64, because raw mail may hold bytes that are not UTF-8, on which dump() throws.
    for (const std::string& raw : raws)
        input.push_back(ZBytes::FromData(raw.data(), uint32_t(raw.size())).ToBase64().CStr());
    std::string script;
    EXPECT_TRUE(ztest::ReadFile(
        ztest::SourceDir() + "/tests/Apps/Ostrel/core/store/data/read_mail.py", &script));
    int code = -1;
    std::string out = ztest::RunPython(script, input.dump(), &code);
    EXPECT_EQ(code, 0) << out;
    // After a failed run the caller gets an empty array.
    return code == 0 ? nlohmann::json::parse(out) : nlohmann::json::array();
}

nlohmann::json ReadBuilt(const EMMessage* messages, int32_t count) {
    std::vector<std::string> raws;
    for (int32_t i = 0; i < count; i++) {
        ZBytes eml = EMMime::BuildEml(messages[i]);
        // The explicit size keeps NUL bytes.
        raws.emplace_back(reinterpret_cast<const char*>(eml.Data()), size_t(eml.Size()));
    }
    return ReadMail(raws);
}

} // namespace emstoretest
