// The sanitiser's exact output on the behaviours that matter: removed
// elements, attribute rules, link and image vetting, blocking and counting,
// style filtering, and how broken markup ends the output.
#include "EMMimeHtml.h"
#include "EMMimeWriter.h"
#include "EMSanitizeCases.h"
#include "ZTestText.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// Runs markup through SanitizeHtml and compares the exact output and the number of blocked remote
// references. Each row gives a label, the input, whether remote content is blocked, the expected
// output and the expected count; ExpectSanitized walks the rows. The tests after the table cover
// what a short row cannot: missing input, the attribute and size limits, and the shortcut for
// converted plain text, which is compared with the full rewrite. The count covers references that
// are never written out: in the srcset row, the srcset, the poster and the video's src make 3,
// while the cid image adds nothing.
const EMSanitizeCase kSanitizeCases[] = {
    {"script with content leaves one space", "<p>Hi<script>alert(1)</script>there</p>", true,
     "<p>Hi there</p>", 0},
    {"unclosed script removes the rest", "<p>a<script>never closed</p>", true, "<p>a ", 0},
    {"script close must end the name", "x<script>a</scriptx><p>b</p>", true, "x ", 0},
    {"script close with attributes", "x<script>a</SCRIPT foo='>'>y", true, "x y", 0},
    {"event handler dropped, tag kept", "<div onclick=\"x()\">t</div>", true, "<div>t</div>", 0},
    {"link split by tab reference", "<a href=\"java&#9;script:alert(1)\">x</a>", true, "<a>x</a>",
     0},
    {"link split by spaces", "<a href=\"jav ascript:alert(1)\">x</a>", true, "<a>x</a>", 0},
    {"https link gets rel and target", "<a href=\" https://ex.com/?a=1&b=2 \">x</a>", true,
     "<a href=\"https://ex.com/?a=1&amp;b=2\" rel=\"noopener noreferrer\" target=\"_blank\">x</a>",
     0},
    {"mailto link", "<a HREF=mailto:bob@ex.com>m</a>", true,
     "<a href=\"mailto:bob@ex.com\" rel=\"noopener noreferrer\" target=\"_blank\">m</a>", 0},
    {"remote image blocked", "<img src=\"http://t.example/p.gif\">", true,
     "<img data-blocked-src=\"1\"/>", 1},
    {"remote image kept when not blocking", "<img src=\"http://t.example/p.gif\">", false,
     "<img src=\"http://t.example/p.gif\"/>", 0},
    {"protocol-relative image becomes https", "<img src=\"//cdn.example/a.png\">", false,
     "<img src=\"https://cdn.example/a.png\"/>", 0},
    {"encoded remote image still blocked", "<img src=\" &#104;TTPS://t/x\">", true,
     "<img data-blocked-src=\"1\"/>", 1},
    {"two remote sources, one marker", "<img src=http://t/a src=https://t/b>", true,
     "<img data-blocked-src=\"1\"/>", 2},
    {"cid image kept", "<img src=\"cid:part1\" alt=\"A&B\">", true,
     "<img src=\"cid:part1\" alt=\"A&amp;B\"/>", 0},
    {"png data image kept", "<IMG SRC=\"data:image/png;base64,iVBO\">", true,
     "<img src=\"data:image/png;base64,iVBO\"/>", 0},
    {"html data url dropped", "<img src=\"data:text/html;base64,PHN\">", false, "<img/>", 0},
    {"svg data url dropped", "<img src=\"data:image/svg+xml;base64,PHN\">", false, "<img/>", 0},
    {"backslash host is remote, written as fetched", "<img src=\"\\\\t.example\\x.png\">", false,
     "<img src=\"https://t.example\\x.png\"/>", 0},
    {"scheme without slashes is remote, written as fetched", "<img src=\"https:t.example/x.png\">",
     false, "<img src=\"https://t.example/x.png\"/>", 0},
    {"remote background counted, never written",
     "<td background=\"https://t.example/bg.png\">x</td>", true, "<td>x</td>", 1},
    {"srcset, poster and other src counted",
     "<img srcset=\"a.png 1x, https://t/x.png 2x\" src=cid:a><video poster=//t/p src=http://t/v>",
     true, "<img src=\"cid:a\"/>", 3},
    {"closing tags count nothing", "</td background=\"http://x/\">", true, "</td>", 0},
    {"nothing counted when not blocking", "<td background=\"https://t/bg.png\">x</td>", false,
     "<td>x</td>", 0},
    {"style keeps only safe declarations",
     "<span style=\"color:red; background:url(http://x/y.png)\">t</span>", true,
     "<span style=\"color:red\">t</span>", 0},
    {"display none dropped, block kept",
     "<div style=\"display:none\">a</div><div style=\"DISPLAY: Block\">b</div>", true,
     "<div>a</div><div style=\"display:Block\">b</div>", 0},
    {"unknown element leaves a space", "a<center>b</center>c<font color=red>d</font>", true,
     "a b c d ", 0},
    {"comment without end stops output", "<p>x<!-- never closed", true, "<p>x", 0},
    {"comment and declarations removed", "<!DOCTYPE html><?xml x?>a<!-- c -->b<![CDATA[x]]>c", true,
     "abc", 0},
    {"tag without end stops output", "ok<p title=\"x>", true, "ok", 0},
    {"empty elements self-closed", "a<br>b<BR CLEAR=all></br><hr noshade>", true,
     "a<br/>b<br/><hr/>", 0},
    {"bare angle brackets escaped", "1 < 2 > 0 <3 </ p> <", true,
     "1 &lt; 2 &gt; 0 &lt;3 &lt;/ p&gt; &lt;", 0},
    {"spans keep up to three digits", "<td colspan=\"2x5\" rowspan=1234>", true,
     "<td colspan=\"25\" rowspan=\"123\">", 0},
    {"spans only on cells", "<p colspan=2>", true, "<p>", 0},
    {"align keywords only", "<p align=\" Center \" valign=evil>", true, "<p align=\"center\">", 0},
    {"presentation values vetted",
     "<table bgcolor=\"#fff\" width=\" 100% \" height=\"1;x:y\" border=\""
     "0123456789012345678901234567890123456789012345678\">",
     true, "<table bgcolor=\"#fff\" width=\"100%\">", 0},
    {"title escaped", "<p title='x\" onmouseover=\"alert(1)'>t</p>", true,
     "<p title=\"x&quot; onmouseover=&quot;alert(1)\">t</p>", 0},
    {"text references left as written", "a &amp; b &lt;x&gt; &#169;", true,
     "a &amp; b &lt;x&gt; &#169;", 0},
    {"document wrapper", "<html><head><title>T</title></head><body>x</body></html>", true, " x ",
     0},
};

TEST(EMMimeSanitizeHtml, Table) {
    // The helper sets the count to -1 before each row, so a row expecting 0 also proves that the
    // sanitiser wrote the count.
    ExpectSanitized(kSanitizeCases);
}

TEST(EMMimeSanitizeHtml, EmptyAndNullInput) {
    // Starts at a value other than zero to show that the count is reset even when there is no
    // input to read.
    int32_t blocked = 7;
    EXPECT_TRUE(EMMime::SanitizeHtml(nullptr, true, &blocked).IsEmpty());
    EXPECT_EQ(blocked, 0);
    // The count pointer is optional: a caller that does not need the number passes null.
    EXPECT_TRUE(EMMime::SanitizeHtml("", false, nullptr).IsEmpty());
}

// Only the first 24 valid attributes of a tag are written; later ones are
// still read and counted.
TEST(EMMimeSanitizeHtml, AttributeLimit) {
    // With 22 junk attributes, alt is the 23rd and src the 24th, so both are written. With 23, alt
    // takes the 24th place and src falls outside. The junk names never reach the output, yet they
    // use up places.
    for (int junk : {22, 23}) {
        std::string html = "<img";
        for (int i = 0; i < junk; ++i)
            html += " x" + std::to_string(i);
        // The remote src comes last so that it is the attribute pushed over the limit.
        html += " alt=a src=http://t/x>";
        int32_t blocked = 0;
        ZString out = EMMime::SanitizeHtml(html.c_str(), true, &blocked);
        EXPECT_STREQ(out.CStr(),
                     junk == 22 ? "<img alt=\"a\" data-blocked-src=\"1\"/>" : "<img alt=\"a\"/>")
            << junk;
        // The count is 1 in both runs: the src past the limit loses its marker in the output but
        // is still reported as blocked.
        EXPECT_EQ(blocked, 1) << junk;
    }
}

// Input above 4 MiB is cut before the character that straddles the limit.
TEST(EMMimeSanitizeHtml, CutOnCharacterBoundary) {
    // One byte of room is left before the limit, and the euro sign needs three. Cutting at the
    // limit itself would leave its first byte alone at the end, so the whole character goes, and
    // the tag behind it is never reached.
    std::string html(EMMime::kSanitizeInputLimit - 1, 'a');
    html += "\xE2\x82\xAC<p>";
    ZString out = EMMime::SanitizeHtml(html.c_str(), true, nullptr);
    EXPECT_EQ(out.Length(), EMMime::kSanitizeInputLimit - 1);
}

// Converted plain text is kept as it is without the tag by tag rewrite;
// the bytes must be exactly the rewrite's. The rewrite drops an empty
// comment, and one in front keeps any input off the shortcut: the same
// input with and without it must come out the same.
TEST(EMMimeSanitizeHtml, ConvertedTextAsTheRewriteWritesIt) {
    // The frame is taken from TextToHtml instead of being spelled out here, so the near misses
    // below follow the writer's markup when it changes.
    const std::string frame = ztest::Str(EMMime::TextToHtml("x"));
    const std::string open = frame.substr(0, frame.size() - 7); // before "x</div>"
    // These go through TextToHtml first, so markup in them arrives escaped. They also cover both
    // line ending styles, bytes that are not valid UTF-8, and a long line followed by 71 line
    // breaks.
    const std::string texts[] = {
        "Hello",
        "line one\r\nline two\n\nline four",
        "a & b < c > d \"quoted\" 'single' &amp; <br/> <script>x</script>",
        "\xE4\xBD\xA0\xE5\xA5\xBD\xEF\xBC\x81 caf\xC3\xA9 \xFF\xFE broken",
        std::string(3000, 'z') + "\n" + std::string(70, '\n'),
    };
    // The 8 extra places are for the near misses added by hand below. Raise the number when adding
    // one, since n is not checked against the array's size.
    std::string inputs[std::size(texts) + 8];
    size_t n = 0;
    for (const std::string& t : texts)
        inputs[n++] = ztest::Str(EMMime::TextToHtml(t.c_str()));
    // Near misses: other markup in the frame, a stray '>', breaks written
    // otherwise, a frame not closed or with a remote image.
    inputs[n++] = open + "a<p>b</p></div>";
    inputs[n++] = open + "a>b</div>";
    inputs[n++] = open + "a<br>b<BR/>c<br />d</div>";
    inputs[n++] = open + "a<script>alert(1)</script></div>";
    // The input ends inside a tag, where the rewrite stops its output, so the shortcut must not
    // keep the piece.
    inputs[n++] = open + "a<br/";
    inputs[n++] = open + "<img src=\"http://t.example/p.gif\"></div>";
    inputs[n++] = open + "</div>";
    // Takes the last two characters off the frame's opening and writes the quote again, which
    // places one more attribute inside the tag. This relies on the opening ending in a quote and
    // an angle bracket.
    inputs[n++] = open.substr(0, open.size() - 2) + "\" id=x>a</div>";
    for (size_t i = 0; i < n; i++) {
        // Both modes are run because the near miss with a remote image gives a different output
        // and count in each.
        for (bool block : {true, false}) {
            int32_t blocked = -1, blockedRewritten = -1;
            ZString out = EMMime::SanitizeHtml(inputs[i].c_str(), block, &blocked);
            // The joined string is a temporary that lives until the end of this statement, so the
            // pointer from c_str() stays valid for the whole call.
            ZString rewritten =
                EMMime::SanitizeHtml(("<!---->" + inputs[i]).c_str(), block, &blockedRewritten);
            EXPECT_EQ(ztest::Str(out), ztest::Str(rewritten)) << inputs[i];
            EXPECT_EQ(blocked, blockedRewritten) << inputs[i];
        }
    }
}

// Converted text longer than the limit is cut like any other input.
TEST(EMMimeSanitizeHtml, LongConvertedTextIsCut) {
    // The text alone fills the limit, so the frame around it pushes the converted HTML over. The
    // cut then falls among the letters, before the closing tag.
    std::string text(EMMime::kSanitizeInputLimit, 'a');
    ZString html = EMMime::TextToHtml(text.c_str());
    ZString out = EMMime::SanitizeHtml(html.CStr(), true, nullptr);
    // The bounds leave 200 bytes either way, so the test does not depend on the exact length of
    // the frame's opening.
    EXPECT_GT(out.Length(), EMMime::kSanitizeInputLimit - 200);
    EXPECT_LT(out.Length(), EMMime::kSanitizeInputLimit + 200);
    // The closing tag was cut off with the tail, and the sanitiser does not add one for an element
    // left open.
    EXPECT_EQ(ztest::Str(out).find("</div>"), std::string::npos);
}

} // namespace
