// HtmlToText: its own rules on small cases, and the words of real-looking
// newsletters against Debian's html2text where both read the markup alike.
#include "EMMimeHtml.h"

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ZTestSupport.h"

namespace {

TEST(EMMimeHtmlToText, Table) {
    struct {
        const char* html;
        const char* text;
    } cases[] = {
        {"<p>One</p><p>Two</p>", "One\nTwo"},
        {"<style>p{color:red}</style><SCRIPT>x=1</SCRIPT>shown", "shown"},
        {"<head><title>T</title></head>body", "body"},
        {"a&nbsp;&nbsp;b", "a b"},
        {"a &NBSP; b", "a b"},
        {"price &#8364;5 &#x20AC;;", "price 5 ;"},
        {"&#12345678901;x", "&#12345678901;x"},
        {"&lt;tag&gt; &amp; &quot;q&quot; &copy; a&zwnj;b&ZWJ;c", "<tag> & \"q\" &copy; abc"},
        {"  lots \t of   space  ", "lots of space"},
        {"line<br>next<BR/> after", "line\nnext\nafter"},
        {"a\r\n  b", "a\r\nb"},
        {"<ul><li>x</li><li>y</li></ul><pre>z</pre>w", "x\ny\nz\nw"},
        {"a<!-- <p>hidden</p> -->b", "ab"},
        {"a<!-- open <b>x</b>", "ax"},
        {"<a href=\"x>y\">link</a>", "y\">link"},
        {"unterminated <b", "unterminated"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(EMMime::HtmlToText(c.html).CStr(), c.text) << c.html;
    EXPECT_TRUE(EMMime::HtmlToText(nullptr).IsEmpty());
}

// Above 256 KiB the text ends on a whole character.
TEST(EMMimeHtmlToText, CutOnCharacterBoundary) {
    std::string html;
    while (html.size() < size_t(EMMime::kHtmlToTextInputLimit) + 8)
        html += "\xE2\x82\xAC";
    ZString text = EMMime::HtmlToText(html.c_str());
    EXPECT_EQ(text.Length() % 3, 0);
    EXPECT_LE(text.Length(), EMMime::kHtmlToTextInputLimit);
    EXPECT_GT(text.Length(), EMMime::kHtmlToTextInputLimit - 3);
    std::string continuation(EMMime::kHtmlToTextInputLimit + 1, '\x80');
    EXPECT_TRUE(EMMime::HtmlToText(continuation.c_str()).IsEmpty());
}

std::vector<std::string> Words(const std::string& text) {
    std::string spaced;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "\xC2\xA0") == 0) {
            spaced += ' ';
            ++i;
        } else {
            spaced += text[i];
        }
    }
    std::istringstream in(spaced);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// Generated newsletter markup: blocks and cells on their own lines, inline
// formatting, entities, a head with style, and a script.
const char* const kNewsletters[] = {
    R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Weekly digest</title>
<style type="text/css">body { font-family: Arial; } .x { color: #333 }</style></head>
<body>
<div class="pre">Hello&nbsp;reader,</div>
<p>This week we <b>shipped</b> three things &amp; fixed <i>twelve</i> bugs.</p>
<table width="100%">
 <tr>
  <td>Item</td>
  <td>Price</td>
 </tr>
 <tr>
  <td>Tea</td>
  <td>3 &lt; 4</td>
 </tr>
</table>
<script type="text/javascript">var x = "<b>no</b>";</script>
<p>Thanks,<br>The team</p>
</body></html>)",
    R"(<html><body bgcolor="#ffffff">
<center>
<table cellpadding="0" cellspacing="0"><tbody>
<tr><td align="left">
<h1>Spring sale</h1>
<p>Up to 40% off on <span style="color:red">selected</span> items &ndash; today only.</p>
<ul>
<li>Garden chairs</li>
<li>Lamps &amp; lights</li>
</ul>
<p>Questions? Write to <a href="mailto:shop@example.com">shop@example.com</a>.</p>
</td></tr>
</tbody></table>
</center>
</body></html>)",
};

TEST(EMMimeHtmlToText, WordsMatchHtml2text) {
    if (!ztest::FileExists("/usr/bin/html2text")) GTEST_SKIP() << "html2text not installed";
    for (const char* html : kNewsletters) {
        int exitCode = -1;
        std::string reference =
            ztest::RunCommand("/usr/bin/html2text -nobs -utf8 -width 1000", html, &exitCode);
        ASSERT_EQ(exitCode, 0);
        std::vector<std::string> ours = Words(EMMime::HtmlToText(html).CStr());
        std::vector<std::string> theirs = Words(reference);
        // html2text renders list bullets and decodes named references we keep;
        // drop its bullets and compare the rest word by word.
        std::erase(theirs, std::string("*"));
        for (std::string& w : theirs) {
            if (w == "\xE2\x80\x93") w = "&ndash;";
        }
        for (std::string& w : theirs) {
            if (w.rfind("******", 0) == 0) w.clear();
        }
        std::erase(theirs, std::string());
        EXPECT_EQ(ours, theirs) << html;
    }
}

} // namespace
