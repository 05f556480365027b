// Names for saved attachments.
#include "EMStoreFiles.h"

#include <gtest/gtest.h>
#include <random>
#include <string>

namespace {

// Takes the result by its stored length, so a zero byte inside it would show up in a comparison
// instead of ending the string early.
std::string Safe(const std::string& proposed) {
    ZString out;
    EMStore::SafeAttachmentFileName(out, proposed.c_str());
    return std::string(out.CStr(), size_t(out.Length()));
}

TEST(EMStoreAttachmentName, Table) {
    struct Case {
        const char* proposed;
        const char* expected;
    };
    // Only the part after the last separator counts, so "dir/" leaves nothing and gets the
    // fallback name. Each ".." becomes one "_", which turns "a....b" into "a__b". COM0 is not a
    // reserved device name and stays. Zero-width characters stay too, as they do not reorder the
    // text.
    const Case cases[] = {
        {"../../evil.exe", "evil.exe"},
        {"con.txt", "_con.txt"},
        {"COM1", "_COM1"},
        {"COM0", "COM0"},
        {"lpt9.log", "_lpt9.log"},
        {"nul", "_nul"},
        {"report?.pdf", "report_.pdf"},
        {"...", "attachment.bin"},
        {"", "attachment.bin"},
        {"a..b", "a_b"},
        {"a....b", "a__b"},
        {"C:\\Users\\x\\Desktop\\plan.docx", "plan.docx"},
        {"dir/", "attachment.bin"},
        {".bashrc", "bashrc"},
        {"  name. . ", "name"},
        {"tab\there\x7f<>|*\"", "tab_here______"},
        {"报告 2024.pdf", "报告 2024.pdf"},
        // Direction controls would show another extension than the real one.
        {"photo.jpg\u202Egpj.exe", "photo.jpg_gpj.exe"},
        {"\u200E\u200Fa\u202A\u202B\u202C\u202Db\u2066\u2067\u2068\u2069.txt", "__a____b____.txt"},
        {"\u061Cx\u202E", "_x_"},
        {"\u202E", "_"},
        {"zero\u200Bwidth\u200D.txt", "zero\u200Bwidth\u200D.txt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Safe(c.proposed), c.expected) << c.proposed;
    ZString out;
    EMStore::SafeAttachmentFileName(out, nullptr);
    EXPECT_STREQ(out.CStr(), "attachment.bin");
}

TEST(EMStoreAttachmentName, LongNamesAreCutOnACharacterBoundary) {
    // The limit is 180 bytes, not characters.
    EXPECT_EQ(Safe(std::string(300, 'x')), std::string(180, 'x'));
    // 179 ASCII bytes and then a three-byte character across the cut.
    std::string name = std::string(179, 'a') + "中" + "tail";
    // 179 + 3 = 182 bytes would pass the limit, so the whole character goes and 179 bytes remain;
    // half a character would be invalid UTF-8.
    EXPECT_EQ(Safe(name), std::string(179, 'a'));
    // 177 + 3 = 180 fits exactly, so the character stays and only the tail is cut.
    name = std::string(177, 'a') + "中" + "tail";
    EXPECT_EQ(Safe(name), std::string(177, 'a') + "中");
    // The control is replaced before the cut: its "_" takes one byte and fills the name to 180.
    // Cutting first would have dropped the three-byte control and left 179.
    EXPECT_EQ(Safe(std::string(179, 'a') + "\u202Eexe"), std::string(179, 'a') + "_");
}

// Whatever comes in, the result names one file inside the folder.
TEST(EMStoreAttachmentName, RandomNamesStayInTheFolder) {
    // The fixed seed gives the same names on each run, so a failure can be repeated.
    std::mt19937 rng(29);
    const std::string pieces[] = {".",    "..", "/",   "\\", ":",  " ",  "a", "\x01",
                                  "\x80", "中", "CON", "?",  "\"", "\t", "~"};
    for (int i = 0; i < 20000; i++) {
        std::string name;
        // Zero to eleven pieces; with zero the name is empty and the fallback must step in.
        for (int n = int(rng() % 12); n > 0; n--)
            name += pieces[rng() % (sizeof pieces / sizeof pieces[0])];
        std::string safe = Safe(name);
        SCOPED_TRACE(name);
        ASSERT_FALSE(safe.empty());
        ASSERT_LE(safe.size(), 181u);
        ASSERT_EQ(safe.find('/'), std::string::npos);
        ASSERT_EQ(safe.find('\\'), std::string::npos);
        ASSERT_EQ(safe.find(".."), std::string::npos);
        ASSERT_NE(safe[0], '.');
        // As unsigned values the bytes of UTF-8 characters lie above 0x20; as signed char they
        // would be negative and fail the check.
        for (unsigned char c : safe)
            ASSERT_TRUE(c >= 0x20 && c != 0x7f);
    }
}

} // namespace
