// What the sanitiser lets through stays as the browser would have read it:
// attribute references decoded once and escaped once, styles decoded before
// they are split and checked, and every image source a browser would fetch
// from another host counted and marked. Checked on fixtures with their exact
// output, and by html5lib reading input and output of ordinary mail HTML.
#include "EMMimeHtml.h"
#include "EMSanitizeCases.h"

#include <string>

#include <gtest/gtest.h>

#include "ZTestSupport.h"
#include <nlohmann/json.hpp>

namespace {

// Each row gives a label, the input, whether remote images are blocked, the exact output and the
// number of blocked sources. In the numeric row, 0 and 0x110000 (one past the last code point)
// become U+FFFD, while 150 becomes an en dash, as browsers map that old Windows code. The count
// covers more than img src: the row with 3 adds up a td background, a srcset and a video poster,
// though its cid: image stays. With blocking off the count is 0, and the sources come out in the
// form a browser would fetch.
const EMSanitizeCase kFidelityCases[] = {
    // Attribute text: decoded once, escaped once.
    {"escaped ampersand in a title", "<p title=\"Tom &amp; Jerry\">x</p>", true,
     "<p title=\"Tom &amp; Jerry\">x</p>", 0},
    {"named, numeric and quote references in alt",
     "<img alt=\"caf&eacute; &quot;A&quot; &#39;B&#39; &#x00000e9;\" src=\"cid:a\">", true,
     "<img alt=\"caf\xC3\xA9 &quot;A&quot; &#39;B&#39; \xC3\xA9\" src=\"cid:a\"/>", 0},
    {"legacy name before '=' or a letter stays text", "<p title=\"a&copy=1 &copy b &ampx\">x</p>",
     true, "<p title=\"a&amp;copy=1 \xC2\xA9 b &amp;ampx\">x</p>", 0},
    {"numeric references as browsers map them", "<p title=\"&#0;&#x110000;&#150;&#128512;\">x</p>",
     true, "<p title=\"\xEF\xBF\xBD\xEF\xBF\xBD\xE2\x80\x93\xF0\x9F\x98\x80\">x</p>", 0},
    {"unknown references and lone ampersands", "<p title=\"&unknown; AT&T &\">x</p>", true,
     "<p title=\"&amp;unknown; AT&amp;T &amp;\">x</p>", 0},
    {"encoded colour", "<td bgcolor=\"&#35;ff0000\" colspan=\"&#50;\">x</td>", true,
     "<td bgcolor=\"#ff0000\" colspan=\"2\">x</td>", 0},
    {"link references decoded once", "<a href=\"https://x.test/?a=1&amp;b=2&copy;&c&copy=3\">l</a>",
     true,
     "<a href=\"https://x.test/?a=1&amp;b=2\xC2\xA9&amp;c&amp;copy=3\" rel=\"noopener noreferrer\" "
     "target=\"_blank\">l</a>",
     0},
    {"line breaks inside values are kept",
     "<p title=\"two\r\nlines\rthree&#10;four\">x</p><img alt=\"a\nb\" src=\"cid:a\">", true,
     "<p title=\"two&#10;lines&#10;three&#10;four\">x</p><img alt=\"a&#10;b\" src=\"cid:a\"/>", 0},
    // Styles: decoded, then split and filtered.
    {"a style wrapped between words",
     "<p style=\"border:solid\r\nwindowtext 1.0pt;\r\nfont-family:&quot;Times "
     "New\nRoman&quot;\">t</p>",
     true,
     "<p style=\"border:solid&#10;windowtext 1.0pt;font-family:&quot;Times "
     "New&#10;Roman&quot;\">t</p>",
     0},
    {"quoted font name",
     "<span style=\"font-family:&quot;Calibri&quot;,sans-serif;color:red\">t</span>", true,
     "<span style=\"font-family:&quot;Calibri&quot;,sans-serif;color:red\">t</span>", 0},
    {"a break cannot hide url(", "<p style=\"background:u\r\nrl(http://t/x.png);color:red\">t</p>",
     true, "<p style=\"color:red\">t</p>", 0},
    {"encoded semicolon splits", "<p style=\"color:red&#59;background:blue\">t</p>", true,
     "<p style=\"color:red;background:blue\">t</p>", 0},
    {"encoded url() is seen",
     "<div style=\"background:&#117;rl(http://t/y.png);color:red\">t</div>", true,
     "<div style=\"color:red\">t</div>", 0},
    {"encoded colour in a style", "<p style=\"color:&#35;1e293b\">t</p>", true,
     "<p style=\"color:#1e293b\">t</p>", 0},
    {"attr() is refused",
     "<p style=\"width:attr(data-w px);background:attr(src url);color:red\">t</p>", true,
     "<p style=\"color:red\">t</p>", 0},
    // Image sources browsers fetch from another host.
    {"backslashes after the scheme", "<img src=\"http:\\\\t.example\\x.png\">", true,
     "<img data-blocked-src=\"1\"/>", 1},
    {"two backslashes", "<img src=\"\\\\t.example\\x.png\">", true, "<img data-blocked-src=\"1\"/>",
     1},
    {"slash and backslash", "<img src=\"/\\t.example/x.png\">", true,
     "<img data-blocked-src=\"1\"/>", 1},
    {"colon as a zero-padded reference", "<img src=\"http&#00000058;//t.example/x.png\">", true,
     "<img data-blocked-src=\"1\"/>", 1},
    {"scheme letter as a zero-padded hex reference", "<img src=\"&#x000068;ttps://t/x\">", true,
     "<img data-blocked-src=\"1\"/>", 1},
    {"scheme without slashes", "<img src=\"https:t.example/x.png\">", true,
     "<img data-blocked-src=\"1\"/>", 1},
    {"slashes as named references", "<img src=\"&sol;&sol;t/x.png\">", true,
     "<img data-blocked-src=\"1\"/>", 1},
    {"other attributes counted too",
     "<td background=\"\\\\t\\bg.png\">x</td><img srcset=\"a.png 1x, \\\\t\\b.png 2x\" "
     "src=\"cid:a\"><video poster=\"http:\\\\t\\p.png\"></video>",
     true, "<td>x</td><img src=\"cid:a\"/>", 3},
    {"shown as fetched when not blocking",
     "<img src=\"http:\\\\t.example\\x.png\"><img src=\"/\\t/x.png\"><img src=\"HTTPS:t/y\">",
     false,
     "<img src=\"http://t.example\\x.png\"/><img src=\"https://t/x.png\"/><img "
     "src=\"https://t/y\"/>",
     0},
    {"one path is no host", "<img src=\"/x.png\"><img src=\"\\x.png\">", true, "<img/><img/>", 0},
};

TEST(EMMimeSanitizeFidelity, Fixtures) {
    ExpectSanitized(kFidelityCases);
}

// html5lib gives the same text and the same values of every attribute of
// the input for the sanitised output as for the input itself.
TEST(EMMimeSanitizeFidelity, Html5libReadsTheSame) {
    // One script serves both steps: run with empty input it prints the test documents as a JSON
    // array, and run with the cases it prints the differences it finds.
    std::string script;
    ASSERT_TRUE(ztest::ReadFile(
        ztest::SourceDir() + "/tests/Apps/Ostrel/core/html/data/html_round_trip.py", &script));
    int exitCode = -1;
    nlohmann::json documents = nlohmann::json::parse(ztest::RunPython(script, "", &exitCode));
    ASSERT_EQ(exitCode, 0) << "python3-html5lib missing?";
    // Guards against a hollow pass: with an empty or cut list the loop below would check little or
    // nothing and the test would still succeed.
    ASSERT_GT(documents.size(), 100u);
    nlohmann::json cases = nlohmann::json::array();
    for (const auto& document : documents) {
        std::string html = document;
        // Both modes must give an equivalent document, since blocking may affect remote images
        // alone and these documents are expected to have none.
        for (bool block : {true, false}) {
            // No valid count is negative, so a call that leaves the variable unset fails the check
            // below.
            int32_t blocked = -1;
            ZString out = EMMime::SanitizeHtml(html.c_str(), block, &blocked);
            // A count above 0 would mean that an ordinary local source was taken for a remote one.
            // The input is printed because the number alone would not tell which document it was.
            EXPECT_EQ(blocked, 0) << html;
            // The blocking mode is left out, unlike in the adversarial test: the output is
            // compared with its own input, and that expectation is the same in both modes.
            cases.push_back({{"in", html}, {"out", std::string(out.CStr())}});
        }
    }
    std::string problems = ztest::RunPython(script, cases.dump(), &exitCode);
    // Checked before the text, since a script that failed early could print nothing and so look
    // like a run without differences.
    ASSERT_EQ(exitCode, 0);
    EXPECT_EQ(problems, "");
}

} // namespace
