// The built-in dictionary is the published one: its SHA-256 through
// python's hashlib.
#include "ZBrotliDictionary.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <string>

TEST(ZBrotliDictionary, HasThePublishedDigest) {
    std::string bytes(reinterpret_cast<const char*>(kZBrotliDictionary), kZBrotliDictionarySize);
    int code = -1;
    std::string digest = ztest::RunPython(
        "import sys, hashlib\nprint(hashlib.sha256(sys.stdin.buffer.read()).hexdigest())\n", bytes,
        &code);
    ASSERT_EQ(code, 0);
    EXPECT_EQ(digest, "20e42eb1b511c21806d4d227d07e5dd06877d8ce7b3a817f378f313653f35c70\n");
}
