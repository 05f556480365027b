// Content lines as both readers see them: line breaks of every kind,
// folded lines, the name/value split and the text escapes.
#include "EMContentLine.h"
#include "ZAscii.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace EMMime;

namespace {

std::vector<std::string> Lines(const char* text, EMContentLineReader::QuotedTest quoted = nullptr) {
    std::vector<std::string> out;
    EMContentLineReader reader(text, quoted);
    const char* line;
    int32_t length;
    while (reader.Next(&line, &length))
        out.emplace_back(line, size_t(length));
    return out;
}

std::string Str(ZStringView v) {
    return std::string(v.text, size_t(v.length));
}

} // namespace

TEST(EMContentLine, LinesAndFolds) {
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}},
        {"\r\n\r\n", {}},
        {"A:1\r\nB:2\r\n", {"A:1", "B:2"}},
        {"A:1\nB:2", {"A:1", "B:2"}},
        {"A:1\rB:2\r", {"A:1", "B:2"}},
        {"A:1\r\n\r\n\n\rB:2", {"A:1", "B:2"}},
        // RFC 5545 folding: CRLF then one space or tab, both dropped.
        {"NOTE:This is a lo\r\n ng line\r\nX:1", {"NOTE:This is a long line", "X:1"}},
        {"NOTE:a\r\n\tb\r\n  c\n d", {"NOTE:ab cd"}},
        // A fold only continues the line right after one break.
        {"A:1\r\n\r\n B:2", {"A:1", " B:2"}},
        {" lead:1\r\nA:2", {" lead:1", "A:2"}},
        {"A:1\r\n ", {"A:1"}},
        // A byte-order mark where a line begins (a file's start, or where
        // files were joined) is no part of it; inside a line it stays.
        {"\xEF\xBB\xBF"
         "BEGIN:VCARD\r\n\xEF\xBB\xBF\r\n\xEF\xBB\xBF"
         "B:2\xEF\xBB\xBF",
         {"BEGIN:VCARD", "B:2\xEF\xBB\xBF"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Lines(c.text), c.lines) << c.text;
}

// A head naming "QP" stands for a quoted-printable one here.
bool NamesQp(const char* head, int32_t length) {
    return ZAscii::ContainsNoCase(head, length, "QP");
}

// Quoted-printable soft breaks: the '=' and its break go, the next physical
// line joins whole (a space it starts with is part of the value), also after
// a fold; only lines whose head is quoted-printable continue so.
TEST(EMContentLine, SoftBreaks) {
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    } cases[] = {
        {"N;QP:a=\r\nb=\nc\r\nX:1", {"N;QP:abc", "X:1"}},
        {"N;QP:Met at the=\r\n conference", {"N;QP:Met at the conference"}},
        {"N;QP:=E5=\r\n=BC= \t\r\n=A0", {"N;QP:=E5=BC=A0"}},
        {"N;QP:a=\r\n=\r\n=\rb", {"N;QP:ab"}},
        {"N;Q\r\n P:a=\r\nb\r\n c", {"N;QP:abc"}},
        {"N;QP:a\r\n b=\r\nc", {"N;QP:abc"}},
        // Not quoted-printable, or no value yet: the '=' stays.
        {"N:a=\r\nb", {"N:a=", "b"}},
        {"N;QP=\r\nb:1", {"N;QP=", "b:1"}},
        {"N;QP\r\n =\r\n :a=\r\nb", {"N;QP=:ab"}},
        // An empty line or the end of the text ends the value.
        {"N;QP:a=\r\n\r\nX:1", {"N;QP:a", "X:1"}},
        {"N;QP:a=", {"N;QP:a="}},
        {"N;QP:a=\r\n", {"N;QP:a="}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Lines(c.text, NamesQp), c.lines) << c.text;
    // Without the test (iCalendar) no line breaks softly.
    EXPECT_EQ(Lines("N;QP:a=\r\nb"), (std::vector<std::string>{"N;QP:a=", "b"}));
}

// Where each line begins, for a reader that stops and resumes there.
TEST(EMContentLine, LineStart) {
    const char* text = "A:1\r\n\r\nB;QP:x=\r\ny\r\nC:2\r\n 3";
    EMContentLineReader reader(text, NamesQp);
    const char* line;
    int32_t length;
    std::vector<std::string> rest;
    while (reader.Next(&line, &length))
        rest.emplace_back(reader.LineStart());
    EXPECT_EQ(rest, (std::vector<std::string>{text, "B;QP:x=\r\ny\r\nC:2\r\n 3", "C:2\r\n 3"}));
}

TEST(EMContentLine, NullTextHasNoLines) {
    EMContentLineReader reader(nullptr);
    const char* line;
    int32_t length;
    EXPECT_FALSE(reader.Next(&line, &length));
}

TEST(EMContentLine, SplitNameAndValue) {
    struct Case {
        const char* line;
        bool ok;
        const char* name;
        const char* value;
    } cases[] = {
        {"SUMMARY:Team sync", true, "SUMMARY", "Team sync"},
        {"DTSTART;TZID=Asia/Shanghai:20261107T093000", true, "DTSTART;TZID=Asia/Shanghai",
         "20261107T093000"},
        {"ATTENDEE;CN=\"A\":mailto:a@x.org", true, "ATTENDEE;CN=\"A\"", "mailto:a@x.org"},
        {"X:  padded \t", true, "X", "padded"},
        {"EMPTY:", true, "EMPTY", ""},
        {":no name", false, "", ""},
        {"no colon", false, "", ""},
    };
    for (const Case& c : cases) {
        ZStringView name{}, value{};
        ASSERT_EQ(EMSplitContentLine(c.line, int32_t(strlen(c.line)), &name, &value), c.ok)
            << c.line;
        if (!c.ok) continue;
        EXPECT_EQ(Str(name), c.name);
        EXPECT_EQ(Str(value), c.value);
    }
}

// A ':' in a quoted parameter value is the value's, as Exchange writes
// TZID="(UTC+01:00) Amsterdam, Berlin"; a line with no ':' outside quotes
// (a quote that never closes) splits at its first ':' as before.
TEST(EMContentLine, QuotedParametersKeepTheirColons) {
    struct Case {
        const char* line;
        const char* name;
        const char* value;
    } cases[] = {
        {"DTSTART;TZID=\"(UTC+01:00) Amsterdam\":20270110T090000",
         "DTSTART;TZID=\"(UTC+01:00) Amsterdam\"", "20270110T090000"},
        {"ATTENDEE;CN=\"Doe: John\";RSVP=TRUE:mailto:j@x.org",
         "ATTENDEE;CN=\"Doe: John\";RSVP=TRUE", "mailto:j@x.org"},
        {"SUMMARY:say \"a:b\"", "SUMMARY", "say \"a:b\""},
        {"X;P=\"open:value", "X;P=\"open", "value"},
    };
    for (const Case& c : cases) {
        ZStringView name{}, value{};
        ASSERT_TRUE(EMSplitQuotedContentLine(c.line, int32_t(strlen(c.line)), &name, &value))
            << c.line;
        EXPECT_EQ(Str(name), c.name);
        EXPECT_EQ(Str(value), c.value);
    }
    ZStringView name{}, value{};
    EXPECT_FALSE(EMSplitQuotedContentLine("no colon", 8, &name, &value));
}

TEST(EMContentLine, NameMatching) {
    ZStringView name{"ATTENDEE;RSVP=TRUE", 18};
    EXPECT_TRUE(EMNameStartsWith(name, "ATTENDEE"));
    EXPECT_FALSE(EMNameStartsWith(name, "attendee"));
    EXPECT_FALSE(EMNameStartsWith({"AT", 2}, "ATTENDEE"));
    EXPECT_TRUE(ZAscii::StartsWithNoCase("begin:vcard", 11, "BEGIN:VCARD"));
    EXPECT_FALSE(ZAscii::StartsWithNoCase("BEGIN:VCAR", 10, "BEGIN:VCARD"));
}

TEST(EMContentLine, EscapesRoundTrip) {
    struct Case {
        const char* escaped;
        const char* plain;
    } cases[] = {
        {"plain", "plain"},
        {"a\\, b\\; c", "a, b; c"},
        {"line\\nnext\\Nlast", "line\nnext\nlast"},
        {"C:\\\\temp", "C:\\temp"},
        {"odd\\x and trailing\\", "odd\\x and trailing\\"},
    };
    for (const Case& c : cases) {
        ZString plain = EMUnescapeText(c.escaped, int32_t(strlen(c.escaped)));
        EXPECT_STREQ(plain.CStr(), c.plain) << c.escaped;
    }
    // Doubling backslashes makes any text come back unchanged.
    for (const char* text : {"no backslash", "C:\\new\\table", "\\\\", "end\\", "a\\,b\\n"}) {
        ZString escaped = EMEscapeBackslashes(ZString::FromCString(text));
        ZString back = EMUnescapeText(escaped.CStr(), escaped.Length());
        EXPECT_STREQ(back.CStr(), text);
    }
}
