// The helpers the sanitiser is built from: escaping, URL entity decoding,
// remote URL tests and the inline style filter.
#include "EMMimeHtml.h"

#include <gtest/gtest.h>

namespace {

// Feeds small inputs to the sanitiser's helper functions and compares the exact text or flags they
// return. Tables pair an input with its expected result, and the loops stream the input into the
// failure message so that a broken row can be found. The tests share no state and can run in any
// order. Rows that look alike often sit on two sides of one rule, so changing a helper usually
// means checking the neighbouring rows too.
TEST(EMMimeEscapeHtml, SpecialAndControlBytes) {
    // Tab, 0x7F and the two-byte UTF-8 letter pass through, while CR, LF and 0x01 vanish without
    // leaving a space.
    EXPECT_STREQ(EMMime::EscapeHtml("a&b<c>d\"e'f\tg\r\nh\x01i\x7f\xC3\xA9").CStr(),
                 "a&amp;b&lt;c&gt;d&quot;e&#39;f\tgh"
                 "i\x7f\xC3\xA9");
    EXPECT_TRUE(EMMime::EscapeHtml(nullptr).IsEmpty());
}

TEST(EMMimeDecodeUrlEntities, Table) {
    // Literal blanks and control bytes are dropped as well as encoded ones, so a scheme split by
    // them is joined again before it is compared. Decoding runs once over the text. The literal
    // holding 0x7F is split because a following b would be read as another hex digit.
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"java&#9;script:", "javascript:"},
        {"java&#x09;script&colon;x", "javascript:x"},
        {"ja va\tscr\nipt:", "javascript:"},
        {"&Tab;a&NewLine;b&nbsp;c&COLON", "abc:"},
        {"&amp;&lt;&gt;&quot;&apos;", "&<>\"'"},
        {"&amp x", "&ampx"}, // needs ';': kept as text
        {"&unknown;rest&amp;", "&unknown;rest&"},
        {"&#104;&#x74;&#X74;p", "http"},
        {"&#0000104;", "h"},
        {"&#00000000000104;", "h"}, // any number of leading zeros, as browsers read
        {"&#x0000000068;", "h"},
        {"&#99999999999;x", "x"},     // every digit is read; too large gives nothing
        {"&#x20;&#32;&#0;", ""},      // below 33 gives nothing
        {"&#xD800;", "\xEF\xBF\xBD"}, // surrogate
        {"&#x110000;", ""},
        {"&#;&#x;", "&#;&#x;"},
        {"a\x7f"
         "b",
         "ab"},
        {"\xE2\x82\xAC", "\xE2\x82\xAC"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(EMMime::DecodeUrlEntities(c.in).CStr(), c.out) << c.in;
}

TEST(EMMimeRemoteUrl, SchemesAndLists) {
    // The first flag asks whether the value itself starts as a remote URL, the second whether some
    // entry of a list does. So "x.png, //t/a 2x" gives false and true. Backslashes count as
    // slashes, but a single leading slash stays local.
    struct {
        const char* in;
        bool remote;
        bool contains;
    } cases[] = {
        {"http://x", true, true},    {"HTTPS://x", true, true},
        {" //x", true, true},        {"&#104;ttp://x", true, true},
        {"cid:x", false, false},     {"x.png, //t/a 2x", false, true},
        {"https:x", true, true},     {"/\\x", true, true},
        {"", false, false},          {"\\\\x", true, true},
        {"http:\\\\x", true, true},  {"/x", false, false},
        {"&sol;&sol;x", true, true}, {"a.png 1x, \\\\t/b 2x", false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EMMime::IsRemoteUrl(c.in), c.remote) << c.in;
        EXPECT_EQ(EMMime::ContainsRemoteUrl(c.in), c.contains) << c.in;
    }
    EXPECT_FALSE(EMMime::IsRemoteUrl(nullptr));
}

TEST(EMMimeFilterStyleAttribute, Table) {
    // A declaration is kept or dropped whole, and its neighbours survive. Names are lowercased,
    // values keep their case, and only the first colon separates the two.
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {" COLOR : Red ; font-size:12px;;", "color:Red;font-size:12px"},
        {"color:red;background:url(http://x/y.png)", "color:red"},
        {"background:URL (x)", ""},
        {"width:expression(alert(1))", ""},
        {"background:u\\72l(x)", ""},
        {"color:/**/red", ""},
        {"background:u\x01rl(//t/x);color:/\n*x*\r/red", ""}, // controls are dropped on output
        {"color:\tred", "color:red"},
        {"behavior:url(x.htc);-moz-binding:url(x)", ""},
        {"background-image:image-set('https://t/x.png' 1x)", ""},
        {"background:-webkit-image-set(\"//t/x.png\" 1x)", ""},
        {"background:image(\"//t/x.png\")", ""},
        {"background:\"//t/x.png\"", ""}, // strings only in font-family
        {"font-family:\"Segoe UI\",sans-serif", "font-family:\"Segoe UI\",sans-serif"},
        {"display:none", ""},
        {"display:inline-block", "display:inline-block"},
        {"position:fixed;top:0", ""},
        {":red;color;color:", ""},
        {"color:red:blue", "color:red:blue"},
        {"box-shadow:0 0 2px rgba(0,0,0,.5)", "box-shadow:0 0 2px rgba(0,0,0,.5)"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(EMMime::FilterStyleAttribute(c.in).CStr(), c.out) << c.in;
}

TEST(EMMimeFilterStyleAttribute, Limits) {
    std::string longValue = "color:" + std::string(257, 'a');
    EXPECT_TRUE(EMMime::FilterStyleAttribute(longValue.c_str()).IsEmpty());
    // 2040 spaces and the 8 bytes of ";color:r" make 2048, where reading stops, so the value loses
    // its last two letters.
    std::string pastLimit = std::string(2040, ' ') + ";color:red";
    EXPECT_STREQ(EMMime::FilterStyleAttribute(pastLimit.c_str()).CStr(), "color:r");
}

} // namespace
