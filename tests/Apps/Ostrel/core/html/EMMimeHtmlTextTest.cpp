// HtmlToText: its own rules on small cases, every character reference
// against python's html.unescape, and the words of real-looking newsletters
// against Debian's html2text where both read the markup alike.
#include "EMMimeHtml.h"

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ZTestSupport.h"
#include "ZTestText.h"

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
        {"a &nbsp; b&#160;&#xA0;c&nbspd", "a b c d"}, // every no-break space collapses
        {"a &NBSP; b", "a &NBSP; b"},                 // names are case-sensitive
        {"price &#8364;5 &#x20AC;;", "price \xE2\x82\xAC"
                                     "5 \xE2\x82\xAC;"},
        {"&#12345678901;x", "\xEF\xBF\xBDx"},
        {"&lt;tag&gt; &amp; &quot;q&quot; &copy; a&zwnj;b&zwj;c&#8204;d",
         "<tag> & \"q\" \xC2\xA9 abcd"},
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

// Every named reference of HTML, with and without its ';', and numeric ones
// at the edges (invalid code points, the windows-1252 range, controls,
// noncharacters, any number of digits), each between two letters, read as
// html.unescape reads them. A no-break space is a plain space in the text,
// and the zero-width joiners are dropped.
TEST(EMMimeHtmlToText, ReferencesAsHtmlUnescape) {
    const char* script = R"PY(
import html, html.entities, sys
refs = ['&' + name for name in sorted(html.entities.html5)]
refs += ['&' + name.rstrip(';') for name in sorted(html.entities.html5) if name.endswith(';')]
numbers = [0, 1, 8, 9, 10, 11, 12, 13, 14, 31, 32, 33, 38, 60, 127, 128, 129, 141, 149, 150, 159,
           160, 173, 255, 8204, 8205, 8364, 0xD7FF, 0xD800, 0xDFFF, 0xE000, 0xFDCF, 0xFDD0, 0xFDEF,
           0xFFFD, 0xFFFE, 0xFFFF, 0x1F600, 0x1FFFE, 0x10FFFD, 0x10FFFF, 0x110000, 99999999999]
for n in numbers:
    refs += ['&#%d;' % n, '&#%d' % n, '&#x%x;' % n, '&#X%X' % n, '&#000%d;' % n]
refs += ['&copy2026', '&copy=1', '&notit;', '&notin', '&ampx;', '&AMP', '&Amp;', '&unknown;', '&#;',
         '&#x;', '&#xg;', '&', '&;', '& ', '&#', '&lt', '&gt5', '&ltx', '&eacute-', '&amp&amp;']
for ref in refs:
    text = html.unescape('a' + ref + 'z')
    text = text.replace('\xa0', ' ').replace('\u200c', '').replace('\u200d', '')
    sys.stdout.write(ref.encode('utf-8').hex() + ' ' + text.encode('utf-8', 'surrogatepass').hex() + '\n')
)PY";
    int code = -1;
    std::string out = ztest::RunPython(script, "", &code);
    ASSERT_EQ(code, 0);
    size_t count = 0;
    for (size_t at = 0; at < out.size(); count++) {
        size_t end = out.find('\n', at), space = out.find(' ', at);
        ASSERT_NE(end, std::string::npos);
        std::vector<uint8_t> ref = ztest::FromHex(out.substr(at, space - at));
        std::vector<uint8_t> want = ztest::FromHex(out.substr(space + 1, end - space - 1));
        at = end + 1;
        std::string html = "a" + std::string(ref.begin(), ref.end()) + "z";
        EXPECT_EQ(ztest::Str(EMMime::HtmlToText(html.c_str())),
                  std::string(want.begin(), want.end()))
            << html;
    }
    EXPECT_GT(count, 2231u * 2 - 200);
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
        // html2text renders list bullets: drop them and compare the rest word
        // by word.
        std::erase(theirs, std::string("*"));
        for (std::string& w : theirs) {
            if (w.rfind("******", 0) == 0) w.clear();
        }
        std::erase(theirs, std::string());
        EXPECT_EQ(ours, theirs) << html;
    }
}

} // namespace
