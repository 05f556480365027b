// ZString: copy-on-write, aliasing, the two empties, growth and limits.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ZString.h"
#include "ZTestText.h"

#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"

namespace {

using ztest::Str;

// Text is measured up to its first NUL, so Make("a\0b") holds just "a"; tests that need embedded
// NULs call FromData with a length.
ZString Make(const char* text) {
    return ZString::FromCString(text);
}

// Meaningful as a number of holders only for allocated blocks; the shared empty reports -1.
int32_t Refs(const ZString& s) {
    return s.Header()->refCount;
}

} // namespace

TEST(ZString, TwoKindsOfEmpty) {
    ZString null;
    ZString built = Make("");
    ZString fromData = ZString::FromData("x", 0);
    EXPECT_TRUE(null.IsNull() && null.IsEmpty());
    EXPECT_TRUE(!built.IsNull() && built.IsEmpty());
    EXPECT_TRUE(!fromData.IsNull() && fromData.IsEmpty());
    EXPECT_TRUE(Make(nullptr).IsNull());
    EXPECT_TRUE(ZString::FromData(nullptr, 3).IsNull());
    EXPECT_TRUE(ZString::FromData("abc", -1).IsNull());
    // The shared empty carries -1 where an allocated block has its count of holders.
    EXPECT_EQ(null.Header()->refCount, -1);
    EXPECT_STREQ(null.CStr(), "");
    // Every shared empty is one block.
    EXPECT_EQ(null.CStr(), ZString().CStr());
    ZString cleared = Make("abc");
    cleared.Clear();
    EXPECT_TRUE(cleared.IsNull());
    ZString sub;
    // A start past the end gives the shared empty, not an allocated empty block.
    Make("abc").Substr(sub, 10, 2);
    EXPECT_TRUE(sub.IsNull());
    ZString formatted;
    ZString::Format(formatted, "%s", "");
    EXPECT_TRUE(formatted.IsNull());
}

TEST(ZString, CopiesShareUntilChanged) {
    ZString a = Make("hello");
    ZString b = a;
    EXPECT_EQ(a.CStr(), b.CStr());
    EXPECT_EQ(Refs(a), 2);
    // The block has two holders here, so the append must move b to a block of its own first; a's
    // count then falls back to 1.
    b.AppendChar('!');
    EXPECT_EQ(Str(a), "hello");
    EXPECT_EQ(Str(b), "hello!");
    EXPECT_NE(a.CStr(), b.CStr());
    EXPECT_EQ(Refs(a), 1);
    ZString c = a;
    c.MakeUpper();
    EXPECT_EQ(Str(a), "hello");
    EXPECT_EQ(Str(c), "HELLO");
    ZString d = a;
    EXPECT_EQ(d.Replace("l", "L"), 2);
    EXPECT_EQ(Str(a), "hello");
    // The move takes d's block and leaves d on the shared empty, still usable.
    ZString moved(static_cast<ZString&&>(d));
    EXPECT_TRUE(d.IsNull());
    EXPECT_EQ(Str(moved), "heLLo");
}

TEST(ZString, AppendGrowthAndSelfAppend) {
    ZString s;
    char* p = s.ResizeBuffer(100);
    ASSERT_TRUE(p);
    // ResizeBuffer has already set the length to 100, so the fill covers exactly the text and the
    // next append lands at index 100.
    memset(p, 'a', 100);
    EXPECT_EQ(s.Header()->capacity, 100);
    s.AppendChar('b');
    // An append that outgrows its block adds half the needed length as spare, rounded down, while
    // the first ResizeBuffer allocated exactly 100.
    EXPECT_EQ(s.Header()->capacity, 151); // 101 + 50
    EXPECT_EQ(s.Length(), 101);

    ZString inPlace = Make("abc");
    inPlace.Reserve(10);
    const char* before = inPlace.CStr();
    // Six characters fit the reserved 10, so source and destination are the same block. The source
    // length has to be taken before the append changes it.
    inPlace.Append(inPlace);
    EXPECT_EQ(Str(inPlace), "abcabc");
    EXPECT_EQ(inPlace.CStr(), before);

    ZString grow = Make("xyz");
    grow.Append(grow);
    EXPECT_EQ(Str(grow), "xyzxyz");
    // Three bytes from offset 1 of "xyzxyz" are "yzx".
    grow.AppendRaw(3, grow.CStr() + 1); // bytes from the block being replaced
    EXPECT_EQ(Str(grow), "xyzxyzyzx");
    grow.AppendCString(nullptr);
    // A null source is ignored even with a nonzero length, and so is a zero length with a valid
    // pointer.
    grow.AppendData(nullptr, 5);
    grow.AppendData("q", 0);
    EXPECT_EQ(Str(grow), "xyzxyzyzx");
}

TEST(ZString, AssignAliasing) {
    ZString s = Make("hello world");
    // The source is the tail of the string's own block, so those bytes must be moved before
    // anything overwrites or frees them.
    s.AssignCString(s.CStr() + 6);
    EXPECT_EQ(Str(s), "world");
    ZString shared = s;
    s.AssignCString("abc");
    EXPECT_EQ(Str(shared), "world");
    EXPECT_EQ(Str(s), "abc");
    s.AssignCString(nullptr);
    EXPECT_TRUE(s.IsNull());
    s.AssignCString("");
    EXPECT_TRUE(!s.IsNull() && s.IsEmpty());

    // Assigning the shared empty: a unique block keeps its room...
    ZString unique = Make("abcdef");
    unique.Assign(ZString());
    EXPECT_TRUE(!unique.IsNull() && unique.IsEmpty());
    EXPECT_EQ(unique.Header()->capacity, 6);
    // ...a shared one gets an allocated empty block and the other holder keeps its text.
    ZString one = Make("abc"), two = one;
    two.Assign(ZString());
    EXPECT_TRUE(!two.IsNull() && two.IsEmpty());
    EXPECT_EQ(Str(one), "abc");
    // one is the sole holder by now, so releasing the old block before taking a reference to the
    // new one would free the text being assigned.
    one = one;
    EXPECT_EQ(Str(one), "abc");
}

TEST(ZString, ConcatLimits) {
    ZString out;
    EXPECT_TRUE(ZString::Concat(out, 2, "ab", 3, "cde"));
    EXPECT_EQ(Str(out), "abcde");
    // Five characters plus half of five, rounded down, gives 7.
    EXPECT_EQ(out.Header()->capacity, 7);
    ZString untouched;
    // Joining nothing succeeds without touching the destination, which therefore stays null.
    EXPECT_TRUE(ZString::Concat(untouched, 0, "", 0, ""));
    EXPECT_TRUE(untouched.IsNull());
    EXPECT_FALSE(ZString::Concat(out, -1, "a", 1, "b"));
    EXPECT_FALSE(ZString::Concat(out, 0x7fffffff, "a", 1, "b"));
    // The sum is 0x80000000, one more than an int32_t holds. The lengths must be refused before
    // any copying, as the literals are far shorter than claimed.
    EXPECT_FALSE(ZString::Concat(out, 0x40000000, "a", 0x40000000, "b"));
    EXPECT_EQ(Str(Make("ab") + Make("cd") + "ef"), "abcdef");
}

TEST(ZString, BuffersAndRoom) {
    ZString s;
    EXPECT_EQ(s.ResizeBuffer(0), nullptr);
    EXPECT_EQ(s.WritableBuffer(-1), nullptr);
    // A length of 0x7fffffff leaves no int32_t room even for the terminator.
    EXPECT_FALSE(s.Alloc(0x7fffffff));
    char* p = s.WritableBuffer(16);
    ASSERT_TRUE(p);
    // Writing through the pointer does not update the length; CommitLength() then finds it by
    // looking for the NUL, here 3.
    strcpy(p, "abc");
    s.CommitLength();
    EXPECT_EQ(Str(s), "abc");
    // A length beyond the block is clamped to its capacity, 16.
    s.CommitLength(1000);
    EXPECT_EQ(s.Length(), 16);
    s.CommitLength(2);
    EXPECT_EQ(Str(s), "ab");
    ZString shared = s;
    char* q = s.WritableBuffer(2);
    EXPECT_NE(q, shared.CStr()); // a shared block is never written
    EXPECT_TRUE(s.ReuseOrAlloc(4));
    EXPECT_EQ(s.Length(), 4);
    EXPECT_EQ(Str(shared), "ab");
    ZString empty;
    // MakeUnique swaps the shared empty for an allocated block with no room for text, so the
    // commit of 5 below is clamped to 0.
    EXPECT_TRUE(empty.MakeUnique());
    EXPECT_FALSE(empty.IsNull());
    empty.CommitLength(5);
    EXPECT_EQ(empty.Length(), 0);
    ZString detached = Make("raw");
    // The caller now owns the reference that detached held, and must attach the pointer to some
    // string again or the block leaks.
    char* raw = detached.DetachData();
    EXPECT_TRUE(detached.IsNull());
    ZString attached;
    // Attaching takes over the reference from DetachData without adding one, so the count is still
    // 1 here.
    attached.AttachData(raw);
    EXPECT_EQ(Str(attached), "raw");
    // This extra reference is the one owner takes over below. Without it, two destructors would
    // release a single reference.
    attached.AddRef();
    EXPECT_EQ(Refs(attached), 2);
    ZString owner;
    owner.AttachData(const_cast<char*>(attached.CStr()));
    EXPECT_EQ(Refs(attached), 2);
}

TEST(ZString, CompareAndFind) {
    ZString s = Make("Hello, World");
    EXPECT_EQ(s.Compare("Hello, World"), 0);
    // Compare gives exactly -1, 0 or 1, while for CompareNoCase only the sign is checked.
    EXPECT_EQ(s.Compare("Hello"), 1);
    EXPECT_EQ(s.Compare("Z"), -1);
    EXPECT_EQ(s.Compare(nullptr), 1);
    EXPECT_EQ(ZString().Compare(nullptr), 0);
    EXPECT_EQ(s.CompareNoCase("hello, world"), 0);
    EXPECT_LT(s.CompareNoCase("hello, worle"), 0);
    EXPECT_TRUE(s.EndsWith({"World", 5}));
    EXPECT_TRUE(s.EndsWith({nullptr, 0}));
    // The suffix has 16 bytes against the string's 12. It must be refused by length, although its
    // last 12 bytes match.
    EXPECT_FALSE(s.EndsWith({"xx, Hello, World", 16}));
    EXPECT_EQ(s.FindChar('o'), 4);
    EXPECT_EQ(s.FindCharFrom('o', 5), 8);
    // Position 12 is the length, so no characters remain to look at.
    EXPECT_EQ(s.FindCharFrom('o', 12), -1);
    EXPECT_EQ(s.FindLastChar('o'), 8);
    EXPECT_EQ(s.FindChar('q'), -1);
    EXPECT_EQ(s.Find("World"), 7);
    EXPECT_EQ(s.Find(""), 0);
    EXPECT_EQ(s.Find(nullptr), -1);
    EXPECT_EQ(s.FindFrom("o", 5), 8);
    // An empty needle is found at any start up to and including the length; 13 lies beyond it.
    EXPECT_EQ(s.FindFrom("", 12), 12);
    EXPECT_EQ(s.FindFrom("o", 13), -1);
    EXPECT_EQ(s.CharAt(-1), 0);
    EXPECT_EQ(s.CharAt(12), 0);
    EXPECT_EQ(s.CharAt(0), 'H');
    EXPECT_TRUE(Make("a\0b") == Make("a"));
    // Both have 3 bytes and differ only after the NUL, so equality has to go by length.
    EXPECT_FALSE(ZString::FromData("a\0b", 3) == ZString::FromData("a\0c", 3));
}

TEST(ZString, EmbeddedNul) {
    ZString s = ZString::FromData("a\0c", 3);
    EXPECT_EQ(s.Find("c"), -1); // C-string search stops at the NUL
    EXPECT_EQ(s.FindChar('\0'), 1);
    // Replace works over the whole length, so it reaches the "c" that Find just missed.
    EXPECT_EQ(s.Replace("c", "d"), 1);
    EXPECT_EQ(Str(s), std::string("a\0d", 3));
    EXPECT_EQ(s.ReplaceChar('\0', '-'), 1);
    EXPECT_EQ(Str(s), "a-d");
    ZString t = ZString::FromData("ab \0cd  ", 8);
    t.TrimRight(); // only the real end is trimmed: nothing after the NUL is lost
    EXPECT_EQ(Str(t), std::string("ab \0cd", 6));
}

TEST(ZString, Replace) {
    // Matches do not overlap: in "aaa" the scan resumes after the first "aa", leaving one 'a'
    // behind "xyz". A null replacement deletes, and an empty find text replaces nothing.
    struct Case {
        const char* text;
        const char* find;
        const char* replacement;
        int32_t count;
        const char* result;
    } cases[] = {
        {"aaaa", "aa", "b", 2, "bb"},
        {"aaa", "aa", "xyz", 1, "xyza"},
        {"abcabc", "bc", nullptr, 2, "aa"},
        {"abc", "", "x", 0, "abc"},
        {"abc", "zz", "x", 0, "abc"},
        {"a.b.c", ".", "::", 2, "a::b::c"},
        {"", "a", "b", 0, ""},
    };
    for (const Case& c : cases) {
        ZString s = Make(c.text);
        // The copy shares the block, so a Replace that wrote in place would show up in it.
        ZString copy = s;
        EXPECT_EQ(s.Replace(c.find, c.replacement), c.count) << c.text;
        EXPECT_EQ(Str(s), c.result) << c.text;
        EXPECT_EQ(Str(copy), c.text);
    }
    EXPECT_EQ(Make("x").Replace(nullptr, "y"), 0);
    // Find and replacement texts taken from the string itself.
    ZString s = Make("ab_cd_ab");
    // The text grows from 8 to 10 characters while both arguments point into the old block, which
    // must stay readable until the last match is copied.
    EXPECT_EQ(s.Replace(s.CStr() + 6, s.CStr() + 5), 2); // "ab" by "_ab"
    EXPECT_EQ(Str(s), "_ab_cd__ab");
    ZString t = Make("ab_cd_ab");
    // The result is shorter here, so compacting in place could overwrite the find or replacement
    // text before it is last used.
    EXPECT_EQ(t.Replace(t.CStr() + 5, t.CStr() + 6), 1); // "_ab" by "ab"
    EXPECT_EQ(Str(t), "ab_cdab");
}

TEST(ZString, TrimAndCase) {
    // Vertical tab and form feed count as space, byte A0 does not, and inner spaces stay.
    struct Case {
        const char* text;
        const char* trimmed;
    } cases[] = {
        {" \tx \r\n", "x"}, {"\xA0x\xA0", "\xA0x\xA0"}, {"   ", ""}, {"\v\fa b\v\f", "a b"},
        {"x", "x"},
    };
    for (const Case& c : cases) {
        ZString s = Make(c.text);
        ZString copy = s;
        s.Trim();
        EXPECT_EQ(Str(s), c.trimmed);
        EXPECT_EQ(Str(copy), c.text);
    }
    ZString left = Make("  ab  "), right = left;
    left.TrimLeft();
    right.TrimRight();
    EXPECT_EQ(Str(left), "ab  ");
    EXPECT_EQ(Str(right), "  ab");
    // Only ASCII letters change. C3 84 is "Ä" in UTF-8, and altering either byte would corrupt it.
    ZString c = Make("MiXeD 123 \xC3\x84");
    c.MakeLower();
    EXPECT_EQ(Str(c), "mixed 123 \xC3\x84");
    c.MakeUpper();
    EXPECT_EQ(Str(c), "MIXED 123 \xC3\x84");
}

TEST(ZString, Substrings) {
    ZString s = Make("abcdef");
    // A negative start becomes 0 without shortening the count, so {-5, 3} gives "abc"; a count
    // past the end is clipped, so {4, 100} gives "ef".
    struct Case {
        int32_t start, count;
        const char* want;
    } cases[] = {{-5, 3, "abc"}, {2, 2, "cd"}, {4, 100, "ef"},
                 {6, 1, ""},     {10, 2, ""},  {1, -1, ""}};
    for (const Case& c : cases) {
        // The old text shows that an empty result really replaces what out held.
        ZString out = Make("old");
        s.Substr(out, c.start, c.count);
        EXPECT_EQ(Str(out), c.want);
        EXPECT_EQ(out.IsNull(), !*c.want);
    }
    ZString out;
    s.Left(out, 2);
    EXPECT_EQ(Str(out), "ab");
    s.Left(out, 0);
    EXPECT_TRUE(out.IsNull());
    s.Mid(out, -3);
    EXPECT_EQ(Str(out), "abcdef");
    s.Mid(out, 4);
    EXPECT_EQ(Str(out), "ef");
    // The source block has to outlive the copy of its tail, although the result is stored in the
    // same string.
    s.Mid(s, 3); // out is the string itself
    EXPECT_EQ(Str(s), "def");
}

TEST(ZString, FormatAndPrintf) {
    ZString out;
    ZString::Format(out, "%s=%d", "n", 42);
    EXPECT_EQ(Str(out), "n=42");
    // Format allocates exactly the formatted length, with no spare as Concat adds.
    EXPECT_EQ(out.Header()->capacity, 4);
    const char* refused = "%n"; // not a literal, so the compiler lets it through
    // A refused format empties out, which held "n=42"; Printf below instead returns -1 and keeps
    // its text.
    ZString::Format(out, refused, nullptr);
    EXPECT_TRUE(out.IsNull());

    ZString s = Make("abc");
    ZString shared = s;
    // The arguments point into the block being replaced, so formatting must finish before that
    // block is released or overwritten.
    EXPECT_EQ(s.Printf("[%s|%s]", s.CStr(), s.CStr() + 1), 8);
    EXPECT_EQ(Str(s), "[abc|bc]");
    EXPECT_EQ(Str(shared), "abc");
    EXPECT_EQ(s.Printf(refused), -1);
    EXPECT_EQ(Str(s), "[abc|bc]");
    ZString empty;
    EXPECT_EQ(empty.Printf("%s", ""), 0);
    EXPECT_TRUE(empty.IsNull());
    EXPECT_EQ(s.Printf("%s", ""), 0);
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_GE(s.Header()->capacity, 8); // max(formatted, previous length)
}

TEST(ZString, SecureClearUniqueBlock) {
    ZString s = Make("password123");
    // Room beyond the 11 characters lets the loop below show that the wipe covers the spare bytes
    // too.
    s.Reserve(40);
    const char* text = s.CStr();
    s.SecureClear();
    ASSERT_EQ(s.CStr(), text); // the block is kept
    EXPECT_EQ(s.Length(), 0);
    // The bound is inclusive because the terminator sits after capacity characters.
    for (int32_t i = 0; i <= s.Header()->capacity; i++)
        EXPECT_EQ(text[i], 0) << i;
    ZString null;
    // The shared empty belongs to every null string, so it must stay in place.
    null.SecureClear();
    EXPECT_TRUE(null.IsNull());
}

TEST(ZString, SecureClearSharedBlockLeavesOtherHolder) {
    ZString s = Make("token");
    ZString other = s;
    // With another holder the text cannot be wiped; s only gives up its reference and the count
    // falls from 2 to 1.
    s.SecureClear();
    EXPECT_TRUE(s.IsNull());
    EXPECT_EQ(Str(other), "token");
    EXPECT_EQ(Refs(other), 1);
}
