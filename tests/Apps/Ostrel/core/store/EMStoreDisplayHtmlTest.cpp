// The display HTML of the detail view: which body is shown, and inline
// images. html5lib reads every result the way a browser would: no event
// handler anywhere, and data URLs only as raster-image sources.
#include "EMMailFixture.h"

#include "ZTestSupport.h"
#include <nlohmann/json.hpp>

namespace {

using namespace emstoretest;

// Checks the HTML that MessageDetailJson gives the detail view, and the InlineCidImages step that
// puts attached pictures into it. Records are built in memory from tables of cases, and Display
// turns each one into the two JSON fields under test. The inline-image cases first collect their
// HTML, then go through html5lib in one python run, whose results come back in the order sent, so
// index i is the same case in the table, the HTML list and the reading. Checking the parsed tree
// rather than the text shows what ends up in which attribute.
struct Shown {
    std::string html;
    int blocked;
};

// Both fields are converted from JSON by type, so a missing or renamed key makes the conversion
// throw instead of passing as an empty body or a count of zero.
Shown Display(const EMMessage& m, bool block) {
    ZString detail;
    EMStore::MessageDetailJson(detail, m, block);
    nlohmann::json j = nlohmann::json::parse(Str(detail));
    return {j["sanitizedHtml"], j["blockedExternalImages"]};
}

// html5lib's reading of each HTML text: the img sources, the attributes
// that carry an event handler or a data URL anywhere but an img src, and
// the text.
nlohmann::json Html5libReads(const std::vector<std::string>& htmls) {
    // Starts as a failure, so a python that could not be run does not count as having read
    // anything.
    int code = -1;
    std::string out = ztest::RunPython(
        "import sys, json, html5lib\n"
        "result = []\n"
        "for text in json.load(sys.stdin):\n"
        "    doc = html5lib.parse(text, namespaceHTMLElements=False)\n"
        "    srcs, bad = [], []\n"
        "    for el in doc.iter():\n"
        "        for name, value in el.attrib.items():\n"
        "            if name.lower().startswith('on'): bad.append(name)\n"
        "            if el.tag == 'img' and name == 'src': srcs.append(value)\n"
        "            elif 'data:' in value.lower(): bad.append(name + '=' + value)\n"
        "    result.append({'srcs': srcs, 'bad': bad, 'text': ''.join(doc.itertext())})\n"
        "print(json.dumps(result))\n",
        nlohmann::json(htmls).dump(), &code);
    EXPECT_EQ(code, 0) << out;
    // After a failed run the output may be no JSON and parsing it would throw; the empty array
    // makes the caller's size check stop the test instead.
    return code == 0 ? nlohmann::json::parse(out) : nlohmann::json::array();
}

// The list holds the type names expected in the output: "image/jpg" is not among them, so a part
// declared that way passes only when written as jpeg. The type must be followed at once by
// ";base64,", which rules out parameters. The payload must not be empty and may hold only base64
// characters; its length and padding are not checked.
bool IsRasterDataUrl(const std::string& src) {
    static const char* const kTypes[] = {"png", "jpeg", "gif", "webp", "bmp", "x-icon", "avif"};
    for (const char* t : kTypes) {
        std::string prefix = std::string("data:image/") + t + ";base64,";
        // Searching backwards from position 0 can match only at the start, so this is a plain
        // prefix test.
        if (src.rfind(prefix, 0) != 0) continue;
        std::string data = src.substr(prefix.size());
        return !data.empty() &&
               data.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn"
                                      "opqrstuvwxyz0123456789+/=") == std::string::npos;
    }
    return false;
}

TEST(EMStoreDisplayHtml, FirstBodyThatIsThere) {
    struct Case {
        const char* html;
        const char* text;
        const char* stored;
        bool block;
        const char* expect; // a piece of the result, or "" for an empty result
        int blocked;
    };
    // One external image, so the blocked count must be 1 with blocking on and 0 with it off, where
    // the address stays in src.
    const char* remote = "<p>Hi <img src=\"https://t.test/a.png\"></p>";
    const Case cases[] = {
        {remote, "text", "<p>stored</p>", true, "data-blocked-src=\"1\"", 1},
        {remote, "text", "<p>stored</p>", false, "src=\"https://t.test/a.png\"", 0},
        {"", "a<b\nc", "<p>stored</p>", true, "a&lt;b<br/>c", 0},
        {"", "", "<p>stored</p>", false, "<p>stored</p>", 0},
        {"", "", "", true, "", 0},
    };
    // The rows empty the bodies one after another: the HTML body wins, then the text body, escaped
    // and with line breaks as tags, and the stored HTML comes last.
    for (const Case& c : cases) {
        EMMessage m;
        m.htmlBody = Z(c.html);
        m.textBody = Z(c.text);
        m.sanitizedHtml = Z(c.stored);
        Shown shown = Display(m, c.block);
        // Searching for an empty string succeeds in any text, so the empty result needs an exact
        // comparison.
        if (*c.expect) {
            EXPECT_NE(shown.html.find(c.expect), std::string::npos) << shown.html;
        } else {
            EXPECT_EQ(shown.html, "");
        }
        EXPECT_EQ(shown.blocked, c.blocked) << c.html << c.text;
    }
}

TEST(EMStoreDisplayHtml, InlineImagesOnlyInImageSources) {
    // What the first case must yield: its data has a line break, a blank and a tab inside, which
    // are dropped, and its missing MIME type still ends as image/png.
    const std::string png = "data:image/png;base64,iVBORw0KGgoAAA==";
    struct Case {
        const char* src;
        const char* contentId;
        const char* mimeType;
        const char* data;
        std::string expect;
    };
    // Where nothing may be inlined, the expected source is the reference as written. "cid:" and
    // "CID:" are recognised but "Cid:" is not, and logo2 must not match logo by its beginning. A
    // quote in the MIME type or the data would end the src attribute early and let an onerror
    // attribute in, so such parts are refused whole.
    const Case cases[] = {
        {"cid:logo", "<logo>", "", "iVBO\r\nRw0K GgoA\tAA==", png},
        {"cid:logo", " logo ", "IMAGE/JPG", "QUJD", "data:image/jpeg;base64,QUJD"},
        {"cid:logo", "logo", "image/webp", "QUJD", "data:image/webp;base64,QUJD"},
        {"cid:logo", "logo", "image/x-icon", "QUJD", "data:image/x-icon;base64,QUJD"},
        {"CID:logo", "logo", "image/gif", "QUJD", "data:image/gif;base64,QUJD"},
        {"Cid:logo", "logo", "image/gif", "QUJD", "Cid:logo"},
        {"cid:logo2", "logo", "image/gif", "QUJD", "cid:logo2"},
        {"cid:logo", "logo", "image/png\"onerror=\"x", "QUJD", "cid:logo"},
        {"cid:logo", "logo", "text/html", "QUJD", "cid:logo"},
        {"cid:logo", "logo", "image/svg+xml", "QUJD", "cid:logo"},
        {"cid:logo", "logo", "image/png; x=1", "QUJD", "cid:logo"},
        {"cid:logo", "logo", "image/png", "QU\"JD", "cid:logo"},
        {"cid:logo", "logo", "image/png", "", "cid:logo"},
        {"cid:<>", "<>", "image/png", "QUJD", "cid:<>"},
        {"cid:a&b", "<a&b>", "image/png", "QUJD", "data:image/png;base64,QUJD"},
    };
    std::vector<std::string> htmls;
    for (const Case& c : cases) {
        EMMessage m;
        // The reference also stands in a title, the text, an alt, a link and a style. None of
        // these may become a data URL; html5lib lists the attributes where one did.
        m.htmlBody =
            Z(std::string("<p title=\"cid:logo\">see cid:logo and CID:logo <img src=\"") + c.src +
              "\" alt=\"cid:logo\"><a href=\"cid:logo\">l</a>"
              "<span style=\"background:url(cid:logo)\">s</span></p>");
        // The first slot has another content id, so the search has to go past it; its AAAA would
        // show in the source if the wrong part were taken.
        m.attachmentCount = 2;
        m.attachments[0].contentId = Z("unrelated");
        m.attachments[0].dataBase64 = Z("AAAA");
        m.attachments[1].contentId = Z(c.contentId);
        m.attachments[1].mimeType = Z(c.mimeType);
        m.attachments[1].dataBase64 = Z(c.data);
        htmls.push_back(Display(m, true).html);
    }
    nlohmann::json read = Html5libReads(htmls);
    ASSERT_EQ(read.size(), std::size(cases));
    for (size_t i = 0; i < read.size(); i++) {
        const Case& c = cases[i];
        // Comparing with an array of one also fails on a lost or an added image. The parser has
        // decoded entities by now, so a&b compares as plain text.
        EXPECT_EQ(read[i]["srcs"], nlohmann::json::array({c.expect})) << htmls[i];
        EXPECT_EQ(read[i]["bad"], nlohmann::json::array()) << htmls[i];
        EXPECT_NE(std::string(read[i]["text"]).find("see cid:logo and CID:logo"),
                  std::string::npos);
        // Guards the table itself: a row that expected a data URL of another kind would otherwise
        // approve it.
        if (c.expect.rfind("data:", 0) == 0) {
            EXPECT_TRUE(IsRasterDataUrl(c.expect)) << c.expect;
        }
    }
}

TEST(EMStoreDisplayHtml, NothingToInline) {
    EMMessage m;
    ZString html = Z("<img src=\"cid:x\">"), out;
    EMStore::InlineCidImages(out, html, m);
    EXPECT_EQ(Str(out), Str(html)); // no attachments
    m.attachmentCount = 1;
    m.attachments[0].contentId = Z("x");
    m.attachments[0].dataBase64 = Z("QUJD");
    // The output still holds the earlier result here, so an empty input has to clear it, not just
    // return.
    EMStore::InlineCidImages(out, ZString(), m);
    EXPECT_TRUE(out.IsEmpty());
    // Only slots below the count are looked at.
    m.attachmentCount = 0;
    EMStore::InlineCidImages(out, html, m);
    EXPECT_EQ(Str(out), Str(html));
}

} // namespace
