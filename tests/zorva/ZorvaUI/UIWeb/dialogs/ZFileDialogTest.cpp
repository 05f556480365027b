// The dialogs' text handling without a display: the UTF-16 buffers, the
// filter list as the system lays it out and as the chooser reads it, and
// what a dialog request carries to the chooser and brings back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZDialogFilter.h"
#include "ZFileDialogs.h"
#include "ZWideBuffer.h"

namespace {

// Takes an explicit count because filter lists have NULs between their parts, and a
// terminator-based copy would end at the first.
std::u16string Units(const uint16_t* buffer, int32_t count) {
    return std::u16string(reinterpret_cast<const char16_t*>(buffer), size_t(count));
}

// Passes the length along for the same reason: the NULs inside a filter or an answer must reach
// the code under test.
ZString Bytes(const std::string& s) {
    return ZString::FromData(s.data(), int32_t(s.size()));
}

// Capacity is in UTF-16 units and includes the terminator. Text that doesn't fit is dropped whole,
// never cut: U+1F600 takes two units plus the terminator, so 3 holds it and 2 gives an empty
// string. The result counts units without the terminator.
TEST(ZWideBuffer, FitsOrStaysEmpty) {
    struct Case {
        const char* text;
        int32_t capacity;
        std::u16string want;
    } cases[] = {
        {"abc", 4, u"abc"},
        {"abc", 3, u""}, // no room for the terminator
        {"", 8, u""},
        {nullptr, 8, u""},
        {"中文", 3, u"中文"},
        {"\xF0\x9F\x98\x80", 3, u"\U0001F600"}, // a surrogate pair
        {"\xF0\x9F\x98\x80", 2, u""},
        {"a\xFFz", 8, u"a\uFFFDz"},
    };
    for (const Case& c : cases) {
        uint16_t buffer[16];
        // The nonzero filler proves that the terminator checked below was written by the call and
        // was not there already.
        std::fill(buffer, buffer + 16, uint16_t(0x7777));
        int32_t n = ZUtf8ToWideBuffer(c.text, buffer, c.capacity);
        EXPECT_EQ(Units(buffer, n), c.want) << (c.text ? c.text : "(null)");
        EXPECT_EQ(buffer[n], 0);
    }
    EXPECT_EQ(ZUtf8ToWideBuffer("abc", nullptr, 8), 0);
}

// A surrogate without its partner turns into U+FFFD, and a null pointer reads like an empty
// string.
TEST(ZWideBuffer, BackToUtf8) {
    const uint16_t mixed[] = {'a', 0x4E2D, 0xD83D, 0xDE00, 0};
    const uint16_t lone[] = {'x', 0xDC00, 'y', 0};
    const uint16_t empty[] = {0};
    EXPECT_STREQ(ZWideToUtf8String(mixed).CStr(), "a中\xF0\x9F\x98\x80");
    EXPECT_STREQ(ZWideToUtf8String(lone).CStr(), "x\xEF\xBF\xBDy");
    EXPECT_EQ(ZWideToUtf8String(empty).Length(), 0);
    EXPECT_EQ(ZWideToUtf8String(nullptr).Length(), 0);
}

TEST(ZDialogFilter, BuiltList) {
    using namespace std::string_literals;
    // The s suffix keeps the embedded NULs; a plain literal would end at the first one. Each part
    // is written with its own terminator and one more closes the list, so "ab\0cd" takes 3 + 3 + 1
    // = 7 units and fits in 8. A part that is too long leaves just its terminator, and the parts
    // after it are still written.
    struct Case {
        std::string filter;
        int32_t capacity;
        std::u16string want; // up to and including the final terminator
    } cases[] = {
        {""s, 512, u"All Files\0*.*\0\0"s},
        {"Mail\0*.eml"s, 512, u"Mail\0*.eml\0\0"s},
        {"Mail\0*.eml\0"s, 512, u"Mail\0*.eml\0\0\0"s}, // trailing NUL: an empty last part
        {"A\0\0B\0*.b"s, 512, u"A\0\0B\0*.b\0\0"s},
        {"ab\0cd"s, 8, u"ab\0cd\0\0"s},
        {"abcdefghij\0x"s, 10, u"\0x\0\0"s}, // too long: written empty
        {"中文\0*.txt"s, 512, u"中文\0*.txt\0\0"s},
        {"All Files\0*.*"s, 8, u"\0*.*\0\0"s}, // the name does not fit
    };
    for (const Case& c : cases) {
        uint16_t buffer[512];
        std::fill(buffer, buffer + 512, uint16_t(0x7777));
        ZBuildDialogFilter(Bytes(c.filter), buffer, c.capacity);
        EXPECT_EQ(Units(buffer, int32_t(c.want.size())), c.want) << c.capacity;
        // The unit after the list must still hold the filler, which shows that nothing was written
        // past the end. The condition also keeps the index inside the buffer.
        if (int32_t(c.want.size()) < c.capacity) {
            EXPECT_EQ(buffer[c.want.size()], 0x7777);
        }
    }
}

// At these sizes even the default list is not attempted: one zero is written and the next unit
// stays untouched, which for a capacity of 1 lies already outside the allowed range.
TEST(ZDialogFilter, SevenUnitsOrLessHoldOnlyAnEmptyString) {
    for (int32_t capacity : {1, 7}) {
        uint16_t buffer[8];
        std::fill(buffer, buffer + 8, uint16_t(0x7777));
        ZBuildDialogFilter(ZString(), buffer, capacity);
        EXPECT_EQ(buffer[0], 0);
        EXPECT_EQ(buffer[1], 0x7777);
    }
}

// Builds the list and reads it back, so both halves are tested together; each entry is flattened
// to its name and patterns joined by "|".
std::vector<std::string> Read(const std::string& filter) {
    uint16_t list[kZDialogFilterUnits];
    ZBuildDialogFilter(Bytes(filter), list, kZDialogFilterUnits);
    ZDialogFilterEntry entries[kZDialogMaxFilters];
    int32_t count = ZReadDialogFilter(list, kZDialogFilterUnits, entries, kZDialogMaxFilters);
    std::vector<std::string> out;
    for (int32_t i = 0; i < count; ++i) {
        std::string line = entries[i].name.CStr();
        for (int32_t p = 0; p < entries[i].patternCount; ++p)
            line += "|" + std::string(entries[i].patterns[p].CStr());
        out.push_back(line);
    }
    return out;
}

TEST(ZDialogFilter, ReadForTheChooser) {
    using namespace std::string_literals;
    using V = std::vector<std::string>;
    EXPECT_EQ(Read(""), V({"All Files|*"}));
    EXPECT_EQ(Read("RFC 5322 Email (*.eml)\0*.eml\0All Files (*.*)\0*.*\0"s),
              V({"RFC 5322 Email (*.eml)|*.eml", "All Files (*.*)|*"}));
    EXPECT_EQ(Read("Mail\0*.eml\0"s), Read("Mail\0*.eml"s));
    // Patterns are split at semicolons, trimmed, and dropped when empty; their case is kept. "*.*"
    // becomes "*", since as a glob it would miss names without a dot.
    EXPECT_EQ(Read("Mail\0 *.eml; *.EML ;;*.*\0"s), V({"Mail|*.eml|*.EML|*"}));
    EXPECT_EQ(Read("A\0*.a\0\0B\0*.b"s), V({"A|*.a"})); // the empty part ends the list
    EXPECT_EQ(Read("Name only"s), V());
    // An entry left with no patterns is omitted, but reading goes on with the next one.
    EXPECT_EQ(Read("Blank\0 ; \0Next\0*.n"s), V({"Next|*.n"}));
}

struct Recorder {
    ZFileDialogRequest seen;
    int calls = 0;
    std::string answer;
};

// Stands in for the chooser: `user` is the fixture's Recorder, and its answer is returned as the
// chosen path. Only the first filterCount filters are copied, so later slots may still hold those
// of an earlier call; check the count before looking at them.
ZString Provide(const ZFileDialogRequest& request, void* user) {
    Recorder* r = static_cast<Recorder*>(user);
    r->seen.kind = request.kind;
    r->seen.title = request.title;
    r->seen.defaultName = request.defaultName;
    r->seen.filterCount = request.filterCount;
    for (int32_t i = 0; i < request.filterCount; ++i)
        r->seen.filters[i] = request.filters[i];
    r->calls++;
    return Bytes(r->answer);
}

class ZFileDialogProvider : public ::testing::Test {
protected:
    void SetUp() override { ZSetFileDialogProvider(Provide, &recorder); }
    // The provider is process-wide and holds a pointer to this fixture's recorder, so it must be
    // removed before the recorder is destroyed.
    void TearDown() override { ZSetFileDialogProvider(nullptr, nullptr); }
    Recorder recorder;
};

// Each dialog call overwrites what was recorded, so the checks have to follow their own call. An
// empty filter still arrives as the "All Files" entry, while a folder request carries none.
TEST_F(ZFileDialogProvider, CarriesTheRequest) {
    using namespace std::string_literals;
    recorder.answer = "/home/u/信件.eml";
    ZString error;
    ZString path = ZOpenFileDialog(nullptr, "选择文件", Bytes("Mail\0*.eml\0All\0*.*\0"s), &error);
    EXPECT_STREQ(path.CStr(), "/home/u/信件.eml");
    EXPECT_EQ(error.Length(), 0);
    EXPECT_EQ(recorder.seen.kind, kZDialogOpen);
    EXPECT_STREQ(recorder.seen.title.CStr(), "选择文件");
    ASSERT_EQ(recorder.seen.filterCount, 2);
    EXPECT_STREQ(recorder.seen.filters[1].patterns[0].CStr(), "*");

    ZSaveFileDialog(nullptr, "", ZString(), "a.bin");
    EXPECT_EQ(recorder.seen.kind, kZDialogSave);
    EXPECT_EQ(recorder.seen.title.Length(), 0);
    EXPECT_STREQ(recorder.seen.defaultName.CStr(), "a.bin");
    EXPECT_STREQ(recorder.seen.filters[0].name.CStr(), "All Files");

    ZPickFolderDialog(nullptr, "t");
    EXPECT_EQ(recorder.seen.kind, kZDialogFolder);
    EXPECT_EQ(recorder.seen.filterCount, 0);
}

// One character over the limit empties the whole text instead of shortening it. With ASCII, bytes
// and UTF-16 units are equal in number, so the limits read the same in either.
TEST_F(ZFileDialogProvider, LongTitlesAndNamesAreDropped) {
    std::string title255(255, 't'), title256(256, 't');
    ZOpenFileDialog(nullptr, title255.c_str(), ZString());
    EXPECT_EQ(recorder.seen.title.Length(), 255);
    ZOpenFileDialog(nullptr, title256.c_str(), ZString());
    EXPECT_EQ(recorder.seen.title.Length(), 0);
    std::string name1023(1023, 'n'), name1024(1024, 'n');
    ZSaveFileDialog(nullptr, "", ZString(), name1023.c_str());
    EXPECT_EQ(recorder.seen.defaultName.Length(), 1023);
    ZSaveFileDialog(nullptr, "", ZString(), name1024.c_str());
    EXPECT_EQ(recorder.seen.defaultName.Length(), 0);
}

// An empty answer is no error, just no path. In the fourth case 0xC3 needs a continuation byte and
// "(" is not one; the last has a NUL inside, which would cut the path short as a C string.
TEST_F(ZFileDialogProvider, PathsThatAreNotUtf8AreRefused) {
    using namespace std::string_literals;
    struct Case {
        std::string answer;
        bool refused;
    } cases[] = {
        {"", false},          {"/tmp/ok", false},   {"/tmp/a\xFF", true},
        {"/tmp/\xC3(", true}, {"/tmp/a\0b"s, true},
    };
    for (const Case& c : cases) {
        recorder.answer = c.answer;
        // Starting from old text shows that a successful call clears the error and doesn't merely
        // leave it alone.
        ZString error = ZString::FromCString("stale");
        ZString path = ZPickFolderDialog(nullptr, "t", &error);
        EXPECT_EQ(error.Length() > 0, c.refused) << c.answer;
        EXPECT_EQ(std::string(path.CStr(), size_t(path.Length())), c.refused ? "" : c.answer);
    }
}

} // namespace
