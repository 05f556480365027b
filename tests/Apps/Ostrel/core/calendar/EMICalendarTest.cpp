// Invitations written and read: the fixed layout, the date conversions
// (checked against Python's datetime), the forgiving reader, and both
// directions against Debian's python3-icalendar.
#include "EMICalendar.h"
#include "EMContentLine.h"
#include "ZPeakAllocator.h"
#include "ZSlotOverride.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ZTestSupport.h"

using namespace EMMime;

namespace {

// Checks the iCalendar writer, the date conversions, the event reader, the METHOD lookup, the
// version comparison and the text bounding. Most writer tests start from Meeting and pass through
// Build to get comparable text; reader tests parse a literal, generated or Python-made calendar
// into an EMEvent and compare its fields. Python runs assert their exit code before the output is
// used. The constant is 2026-11-07 09:30 UTC, which the date parser returns for a value it cannot
// read and which is also Meeting's start.
constexpr int64_t kFallback = 1794043800;

// A complete event except for the reply state. Tests copy it and change the fields they care
// about, so changing a value here also changes the expected layouts below.
EMEvent Meeting() {
    EMEvent e;
    e.uid = ZString::FromCString("evt-42@example.org");
    e.title = ZString::FromCString("Quarterly review");
    e.location = ZString::FromCString("Room 5");
    e.organizer = ZString::FromCString("boss@example.org");
    e.attendees = ZString::FromCString("a@example.org, b@example.org");
    e.startSec = 1794043800;
    // 1794047400 is one hour after the start, and the extra 1800 makes it 11:00. A 90-minute
    // meeting cannot be confused with the one-hour end the writer supplies by default.
    e.endSec = 1794047400 + 1800;
    // An empty reply state is written as PARTSTAT=NEEDS-ACTION.
    e.rsvp = ZString();
    e.status = ZString::FromCString("TENTATIVE");
    e.description = ZString::FromCString("Bring numbers");
    return e;
}

// Copies by length instead of stopping at a zero byte, so a stray one in the output would show up
// in a comparison.
std::string Build(const EMEvent& e, const char* method) {
    ZString out;
    BuildICalendar(out, e, method);
    return std::string(out.CStr(), size_t(out.Length()));
}

} // namespace

TEST(EMICalendarWrite, FullLayout) {
    // The attendee list goes out as one ATTENDEE line with a single "mailto:" in front of both
    // addresses. The reader strips that prefix and gets the same list back.
    EXPECT_EQ(Build(Meeting(), "REPLY"),
              "BEGIN:VCALENDAR\r\n"
              "VERSION:2.0\r\n"
              "PRODID:-//Brenlow Studio//Brenlow Mail 1.0//CN\r\n"
              "METHOD:REPLY\r\n"
              "BEGIN:VEVENT\r\n"
              "UID:evt-42@example.org\r\n"
              "DTSTAMP:20261107T093000Z\r\n"
              "DTSTART:20261107T093000Z\r\n"
              "DTEND:20261107T110000Z\r\n"
              "SUMMARY:Quarterly review\r\n"
              "LOCATION:Room 5\r\n"
              "ORGANIZER:mailto:boss@example.org\r\n"
              "ATTENDEE;RSVP=TRUE;PARTSTAT=NEEDS-ACTION:mailto:a@example.org, b@example.org\r\n"
              "STATUS:TENTATIVE\r\n"
              "DESCRIPTION:Bring numbers\r\n"
              "END:VEVENT\r\n"
              "END:VCALENDAR\r\n");
}

TEST(EMICalendarWrite, DefaultsAndValueHandling) {
    EMEvent bare; // no uid, start 0, end 0, default status
    bare.status = ZString();
    std::string text = Build(bare, nullptr);
    // A start of 0 is written as the fallback time, and an end of 0 as one hour later, 10:30. A
    // null method becomes REQUEST. SUMMARY and LOCATION are present even when empty.
    for (const char* line :
         {"METHOD:REQUEST\r\n", "UID:evt-brenlow@", "DTSTAMP:20261107T093000Z\r\n",
          "DTSTART:20261107T093000Z\r\n", "DTEND:20261107T103000Z\r\n", "SUMMARY:\r\n",
          "LOCATION:\r\n", "STATUS:CONFIRMED\r\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    // Unlike SUMMARY and LOCATION, these are left out altogether when they have no value.
    for (const char* absent : {"ORGANIZER", "ATTENDEE", "DESCRIPTION"})
        EXPECT_EQ(text.find(absent), std::string::npos) << absent;
    // An empty method has the same effect as a null one.
    EXPECT_EQ(Build(bare, ""), text);

    EMEvent e = Meeting();
    e.endSec = e.startSec; // ends an hour after it starts
    // Title text must not be able to open a component of its own. With the CRLF dropped,
    // "BEGIN:VALARM" stays inside the SUMMARY line; the comma and semicolon are written unescaped.
    e.title = ZString::FromCString("a, b; c\r\nBEGIN:VALARM\tx");
    // The backslash has to be doubled on output, or a reader would take the "\n" of "\new" for a
    // line break.
    e.description = ZString::FromCString("C:\\new");
    e.rsvp = ZString::FromCString("ACCEPTED");
    text = Build(e, "REQUEST");
    EXPECT_NE(text.find("DTEND:20261107T103000Z\r\n"), std::string::npos);
    EXPECT_NE(text.find("SUMMARY:a, b; cBEGIN:VALARM x\r\n"), std::string::npos);
    EXPECT_NE(text.find("DESCRIPTION:C:\\\\new\r\n"), std::string::npos);
    EXPECT_NE(text.find("PARTSTAT=ACCEPTED:mailto:"), std::string::npos);
}

TEST(EMICalendarDate, ParseTable) {
    // A time without a trailing Z and without a zone reads as UTC. Seven digits are too few for a
    // date and give the fallback, as do empty and null. One second before 1970 gives -1, so a
    // negative result is a real time and not an error.
    struct Case {
        const char* value;
        int64_t sec;
    } cases[] = {
        {"20261107", 1794009600},       {"20261107T093000Z", kFallback},
        {"20261107T093000", kFallback}, {"19700101T000000Z", 0},
        {"19691231T235959Z", -1},       {"20000229T235959Z", 951868799},
        {"20261107T09", 1794009600}, // too short for a time: midnight
        {"2026110", kFallback},         {"", kFallback},
        {nullptr, kFallback},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseICalendarDate(c.value), c.sec) << (c.value ? c.value : "(null)");
    // Unchecked bytes give some time, never a fault.
    ParseICalendarDate("\xff\xff\xff\xff\xff\xff\xff\xffT\xff\xff\xff\xff\xff\xff");
}

TEST(EMICalendarDate, FormatMatchesPythonAndReadsBack) {
    // The hand-picked times include 2000-02-29, the last second of 2099 and the last second of
    // year 9999. Zero is left out because it does not format as 1970.
    std::vector<int64_t> times = {1, 59, 86399, 951782400, 1794043800, 4102444799, 253402300799};
    // Tripling spreads the samples over days, months and years: 7, 12366, 49443 and so on. The
    // 64-bit type leaves room for the last step past the bound.
    for (int64_t t = 7; t < 4000000000; t = t * 3 + 12345)
        times.push_back(t);
    std::string input, ours;
    for (int64_t t : times) {
        input += std::to_string(t) + "\n";
        ZString s = FormatICalendarUtc(t);
        ours += std::string(s.CStr()) + "\n";
        // Each time must survive our own reader as well as match Python, so an error shared by the
        // formatter and the parser would still be caught by the comparison below.
        EXPECT_EQ(ParseICalendarDate(s.CStr()), t) << s.CStr();
    }
    int rc = 0;
    // Adding seconds to a plain 1970 datetime keeps the machine's local zone out of the reference.
    std::string ref =
        ztest::RunPython("import sys, datetime\n"
                         "for l in sys.stdin:\n"
                         "  d = datetime.datetime(1970,1,1) + datetime.timedelta(seconds=int(l))\n"
                         "  print(d.strftime('%Y%m%dT%H%M%SZ'))\n",
                         input, &rc);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(ours, ref);
    // Zero and negative seconds mean "no time" to the formatter and give the fallback. The two
    // functions are therefore not inverses there: the parser does return 0 for 19700101T000000Z.
    EXPECT_STREQ(FormatICalendarUtc(0).CStr(), "20261107T093000Z");
    EXPECT_STREQ(FormatICalendarUtc(-5).CStr(), "20261107T093000Z");
}

TEST(EMICalendarRead, Properties) {
    // Component names match in any case but property names do not, so "summary:" must not replace
    // the title. The line without a colon and the one with an empty name are passed over without
    // failing the event.
    const char* text = "BEGIN:VCALENDAR\r\n"
                       "begin:vevent\r\n"
                       "UID:u-1\r\n"
                       "SUMMARY;LANGUAGE=en:  Launch\\, phase 2 \r\n"
                       "LOCATION:Hall\r\n"
                       "DTSTART;TZID=Asia/Shanghai:20261107T093000\r\n"
                       "DTEND;VALUE=DATE:20261108\r\n"
                       "ORGANIZER;CN=Boss:MAILTO:boss@example.org\r\n"
                       "ATTENDEE;CN=A:mailto:a@example.org\r\n"
                       "ATTENDEE:b@example.org\r\n"
                       "STATUS:CANCELLED\r\n"
                       "DESCRIPTION:Line one\\nline two\r\n"
                       "summary:lower-case names are not ours\r\n"
                       "X-NO-COLON\r\n"
                       ":empty name\r\n"
                       "END:VEVENT\r\n"
                       "END:VCALENDAR\r\n";
    EMEvent e;
    // Preset values that the calendar does not mention, to show that parsing resets the record
    // instead of merging into it.
    e.id = ZString::FromCString("ev-9");
    e.reminderMin = 60;
    ASSERT_TRUE(ParseICalendarEvent(text, &e));
    EXPECT_STREQ(e.id.CStr(), "");
    // Defaults of a freshly read event: the text sets no reminder, colour or reply.
    EXPECT_EQ(e.reminderMin, 15);
    EXPECT_STREQ(e.color.CStr(), "#2563EB");
    EXPECT_STREQ(e.rsvp.CStr(), "ACCEPTED");
    EXPECT_STREQ(e.uid.CStr(), "u-1");
    // Surrounding spaces are trimmed and "\," is unescaped to a plain comma.
    EXPECT_STREQ(e.title.CStr(), "Launch, phase 2");
    EXPECT_STREQ(e.location.CStr(), "Hall");
    EXPECT_EQ(e.startSec, kFallback - 8 * 3600); // 09:30 in Shanghai
    // A date without a time is midnight UTC, here 2026-11-08.
    EXPECT_EQ(e.endSec, 1794096000);
    // The "mailto:" prefix goes in either letter case, and the CN parameter is not kept.
    EXPECT_STREQ(e.organizer.CStr(), "boss@example.org");
    // Separate ATTENDEE lines are joined with ", ", the same form the writer takes.
    EXPECT_STREQ(e.attendees.CStr(), "a@example.org, b@example.org");
    EXPECT_STREQ(e.status.CStr(), "CANCELLED");
    EXPECT_STREQ(e.description.CStr(), "Line one\nline two");
}

// The version an organiser's copy is of (SEQUENCE, then DTSTAMP) and the
// calendar's METHOD, as an update or a cancellation carries them.
TEST(EMICalendarRead, VersionAndMethod) {
    // METHOD comes back in upper case, and the first one with an upper-case name wins, even when
    // folded: "RE" and "QUEST" join, and the later REPLY is ignored. A SEQUENCE too large for 32
    // bits stops at INT32_MAX, a negative one gives 0, and "x1" does not keep the following 12
    // from being read.
    struct Case {
        const char* lines;
        const char* method;
        int32_t sequence;
        int64_t stampSec;
    } cases[] = {
        {"METHOD:cancel\r\nBEGIN:VEVENT\r\nUID:a\r\nSEQUENCE:7\r\n"
         "DTSTAMP:20270101T080000Z\r\n",
         "CANCEL", 7, 1798790400},
        {"BEGIN:VEVENT\r\nUID:a\r\n", "", 0, 0},
        {"method:PUBLISH\r\nMETHOD;X=1:RE\r\n QUEST\r\nMETHOD:REPLY\r\nBEGIN:VEVENT\r\n"
         "UID:a\r\nSEQUENCE:99999999999\r\n",
         "REQUEST", INT32_MAX, 0},
        {"BEGIN:VEVENT\r\nUID:a\r\nSEQUENCE:x1\r\nSEQUENCE: 12 \r\n", "", 12, 0},
        {"BEGIN:VEVENT\r\nUID:a\r\nSEQUENCE:-3\r\n", "", 0, 0},
    };
    for (const Case& c : cases) {
        std::string text = std::string("BEGIN:VCALENDAR\r\n") + c.lines + "END:VEVENT\r\n";
        SCOPED_TRACE(text);
        EMEvent e;
        ASSERT_TRUE(ParseICalendarEvent(text.c_str(), &e));
        EXPECT_EQ(e.sequence, c.sequence);
        EXPECT_EQ(e.stampSec, c.stampSec);
        EXPECT_STREQ(ICalendarMethod(text.c_str()).CStr(), c.method);
    }
    EXPECT_STREQ(ICalendarMethod(nullptr).CStr(), "");

    // Sets just the two values the comparison is tested on.
    auto version = [](int32_t sequence, int64_t stampSec) {
        EMEvent e;
        e.sequence = sequence;
        e.stampSec = stampSec;
        return e;
    };
    // SEQUENCE decides first: version 1 stamped 100 is newer than version 0 stamped 200. The stamp
    // counts only between equal sequences.
    EXPECT_LT(CompareICalendarVersions(version(0, 200), version(1, 100)), 0);
    EXPECT_GT(CompareICalendarVersions(version(2, 100), version(1, 200)), 0);
    EXPECT_LT(CompareICalendarVersions(version(1, 100), version(1, 200)), 0);
    EXPECT_EQ(CompareICalendarVersions(version(1, 100), version(1, 100)), 0);
    // An event without a DTSTAMP has stamp 0, so at the same sequence it is older than one stamped
    // later than 1970.
    EXPECT_GT(CompareICalendarVersions(version(0, 1), version(0, 0)), 0);
}

TEST(EMICalendarRead, RejectsAndPartialEvents) {
    EMEvent e;
    // A marker that tells an untouched record from a reset one.
    e.title = ZString::FromCString("kept");
    EXPECT_FALSE(ParseICalendarEvent(nullptr, &e));
    EXPECT_FALSE(ParseICalendarEvent("", &e));
    EXPECT_FALSE(ParseICalendarEvent("BEGIN:VEVENT", nullptr));
    // Without a VEVENT the call fails and leaves the caller's record alone, which the marker
    // confirms.
    EXPECT_FALSE(ParseICalendarEvent("BEGIN:VCALENDAR\r\nSUMMARY:x\r\nEND:VCALENDAR", &e));
    EXPECT_STREQ(e.title.CStr(), "kept");

    // Only a start: not an event, but the start was read.
    EXPECT_FALSE(ParseICalendarEvent("BEGIN:VEVENT\nDTSTART:20261107\nEND:VEVENT", &e));
    EXPECT_EQ(e.startSec, 1794009600);
    EXPECT_STREQ(e.title.CStr(), "");

    // A later property of the event wins; its alarm's text is the alarm's.
    ASSERT_TRUE(ParseICalendarEvent("BEGIN:VEVENT\nSUMMARY:s\nDESCRIPTION:first\n"
                                    "DESCRIPTION:event\nBEGIN:VALARM\nDESCRIPTION:alarm\n"
                                    "END:VALARM\nEND:VEVENT",
                                    &e));
    EXPECT_STREQ(e.description.CStr(), "event");
}

TEST(EMICalendarRead, FoldedLinesFromOtherWriters) {
    // Long ATTENDEE lines are folded before the address by most servers.
    const char* text =
        "BEGIN:VEVENT\r\n"
        "UID:x\r\n"
        "ATTENDEE;ROLE=REQ-PARTICIPANT;PARTSTAT=NEEDS-ACTION;RSVP=TRUE;CN=Someone\r\n"
        " Long:mailto:someone@example.org\r\n"
        "DESCRIPTION:first half \r\n"
        " second half\r\n"
        "END:VEVENT\r\n";
    EMEvent e;
    ASSERT_TRUE(ParseICalendarEvent(text, &e));
    // The ':' before the address sits on the continuation line, so the name and value can only be
    // split after unfolding.
    EXPECT_STREQ(e.attendees.CStr(), "someone@example.org");
    // The space before the break belongs to the value and the one after it is the fold's. Trimming
    // each physical line would run "half" and "second" together.
    EXPECT_STREQ(e.description.CStr(), "first half second half");
}

// 50 MB of DESCRIPTION, folded at 75 bytes as writers fold or on one
// line: the event is read whole, the description kept cut and marked, and
// reading it costs little memory beyond the text itself.
TEST(EMICalendarRead, LongValuesAreCutAndCostLittle) {
    // One character of three bytes, added after a cut value. It comes on top of the limit, so size
    // checks allow 3 bytes more.
    const std::string mark = "\xE2\x80\xA6";
    std::string huge(50 << 20, 'd');
    std::string folded;
    // Each piece of 74 bytes costs 3 more for its CRLF and space; the 64 covers the property name
    // and rounding.
    folded.reserve(huge.size() + huge.size() / 74 * 3 + 64);
    folded += "DESCRIPTION:";
    // A continuation line is one space plus 74 bytes, 75 in total. The first piece has no break
    // before it because it follows the property name.
    for (size_t at = 0; at < huge.size(); at += 74)
        folded += (at ? "\r\n " : "") + huge.substr(at, 74);
    for (const std::string& line : {folded, "DESCRIPTION:" + huge}) {
        std::string text = "BEGIN:VEVENT\r\n" + line + "\r\nUID:u-7\r\nSUMMARY:After it\r\n" +
                           "ATTENDEE:mailto:a@example.org\r\nEND:VEVENT\r\n";
        // Declared before the event so that it is destroyed after it: the event's strings outlive
        // the override below and may still belong to this allocator.
        ZPeakAllocator counter;
        EMEvent e;
        bool ok = false;
        {
            // The override covers the parse alone, which keeps the checks that follow out of the
            // measured peak.
            ZSlotOverride scope(&counter);
            ok = ParseICalendarEvent(text.c_str(), &e);
        }
        ASSERT_TRUE(ok);
        // The title, UID and attendee come after the huge line, so finding them proves that
        // reading went on past the cut.
        EXPECT_STREQ(e.title.CStr(), "After it");
        EXPECT_STREQ(e.uid.CStr(), "u-7");
        EXPECT_STREQ(e.attendees.CStr(), "a@example.org");
        EXPECT_EQ(std::string(e.description.CStr()), std::string(kEMMaxLongValueBytes, 'd') + mark);
        // The limit is 1 MiB for a value of 50 MiB, so the reader cannot build the unfolded value
        // in full before cutting it.
        EXPECT_LT(counter.peak, 1 << 20);
    }
}

TEST(EMICalendarRead, EveryKeptTextIsBounded) {
    const std::string mark = "\xE2\x80\xA6";
    std::string cjk;
    // Stops at 5001 bytes, which is 1667 characters, far beyond the title limit.
    while (cjk.size() < 5000)
        cjk += "会";
    std::string attendees;
    // Joined with ", " the addresses come to nearly 95,000 bytes, so it is the list as a whole
    // that is cut, not a single address.
    for (int i = 0; i < 4000; i++)
        attendees += "ATTENDEE:mailto:person" + std::to_string(i) + "@example.org\r\n";
    std::string text = "BEGIN:VEVENT\r\nSUMMARY:" + cjk + "\r\nLOCATION:" + cjk +
                       "\r\nORGANIZER:mailto:" + std::string(3000, 'o') + "\r\n" + attendees +
                       "END:VEVENT\r\n";
    EMEvent e;
    ASSERT_TRUE(ParseICalendarEvent(text.c_str(), &e));
    // 1024 bytes hold 341 whole three-byte characters.
    std::string title = cjk.substr(0, 1023) + mark;
    // A cut at exactly 1024 would split the 342nd character, so the kept text ends at 341 * 3 =
    // 1023 bytes.
    EXPECT_EQ(std::string(e.title.CStr()), title);
    EXPECT_EQ(std::string(e.location.CStr()), title);
    // Single-byte letters fill the limit exactly, with the mark after them.
    EXPECT_EQ(std::string(e.organizer.CStr()), std::string(1024, 'o') + mark);
    std::string list = e.attendees.CStr();
    EXPECT_LE(list.size(), size_t(kEMMaxLongValueBytes) + 3);
    // Searching backwards from position 0 tests for a prefix: the earliest attendees are the ones
    // kept.
    EXPECT_EQ(list.rfind("person0@example.org, person1@example.org", 0), 0u);
    EXPECT_EQ(list.find(mark), list.size() - 3); // one mark, at the end

    // The details of a longer text are the event read from it.
    ZString raw = ZString::FromData(text.data(), int32_t(text.size()));
    // The padding alone exceeds the text limit and stands before the event, so keeping just the
    // head of the calendar would lose the event.
    std::string pad = "X-PAD:" + std::string(kEMMaxCalendarTextBytes, 'p') + "\r\n";
    ZString padded = ZString::FromCString(("BEGIN:VCALENDAR\r\n" + pad + text).c_str());
    BoundICalendarText(raw);
    EXPECT_EQ(std::string(raw.CStr()), text); // short enough: as it is
    BoundICalendarText(padded);
    EXPECT_LE(padded.Length(), kEMMaxCalendarTextBytes);
    EMEvent again;
    // Bounding must leave a calendar that still parses, with the same cut title as the full text
    // gives.
    ASSERT_TRUE(ParseICalendarEvent(padded.CStr(), &again));
    EXPECT_EQ(std::string(again.title.CStr()), title);
    // Too long and without an event, the text has nothing worth keeping and becomes empty.
    ZString none = ZString::FromCString(("BEGIN:VCALENDAR\r\n" + pad).c_str());
    BoundICalendarText(none);
    EXPECT_TRUE(none.IsEmpty());
}

// Our invitations as python3-icalendar reads them.
TEST(EMICalendarReference, PythonReadsOurInvitations) {
    EMEvent plain = Meeting();
    EMEvent tricky = Meeting();
    tricky.uid = ZString();
    // No backslashes here: python3-icalendar 4.0.3 unescapes twice.
    tricky.title = ZString::FromCString("预算, 第二季度; review: done");
    // The writer drops the break, which is why Python reports 'first linesecond line'.
    tricky.description = ZString::FromCString("first line\r\nsecond line");
    tricky.location = ZString::FromCString(std::string(200, 'L').c_str());
    tricky.startSec = 1893456000;
    // An end of 0 becomes start plus one hour, so Python must see 01:00 on 2030-01-01.
    tricky.endSec = 0;
    std::string input;
    // A separator follows each calendar, including the last, so the script discards the empty
    // piece after the final one.
    for (const EMEvent* e : {&plain, &tricky})
        input += Build(*e, "REQUEST") + "\x1e";
    int rc = 0;
    std::string out = ztest::RunPython(
        "import sys, icalendar\n"
        "for text in sys.stdin.buffer.read().split(b'\\x1e')[:-1]:\n"
        "  cal = icalendar.Calendar.from_ical(text)\n"
        "  ev = cal.walk('VEVENT')[0]\n"
        "  print(cal['METHOD'], ev['UID'], ev['SUMMARY'], ev['LOCATION'][:3],\n"
        "        ev.decoded('DTSTART').isoformat(), ev.decoded('DTEND').isoformat(),\n"
        "        ev['ORGANIZER'], ev['ATTENDEE'].params['PARTSTAT'], ev['ATTENDEE'],\n"
        "        ev['STATUS'], repr(str(ev['DESCRIPTION'])), sep='|')\n",
        input, &rc);
    ASSERT_EQ(rc, 0) << out;
    // Python sees a single attendee whose address is the whole joined list, as it stands on one
    // line. The second event's UID is the writer's default for an empty one.
    EXPECT_EQ(out, "REQUEST|evt-42@example.org|Quarterly review|Roo|"
                   "2026-11-07T09:30:00+00:00|2026-11-07T11:00:00+00:00|"
                   "mailto:boss@example.org|NEEDS-ACTION|mailto:a@example.org, b@example.org|"
                   "TENTATIVE|'Bring numbers'\n"
                   "REQUEST|evt-brenlow@mail.brenlow.app|预算, 第二季度; review: done|LLL|"
                   "2030-01-01T00:00:00+00:00|2030-01-01T01:00:00+00:00|"
                   "mailto:boss@example.org|NEEDS-ACTION|mailto:a@example.org, b@example.org|"
                   "TENTATIVE|'first linesecond line'\n");
}

// Invitations python3-icalendar writes (folded at 75 octets, text escaped)
// read back field by field.
TEST(EMICalendarReference, WeReadPythonInvitations) {
    int rc = 0;
    std::string ics = ztest::RunPython(
        "import sys, datetime, icalendar\n"
        "cal = icalendar.Calendar()\n"
        "cal.add('prodid', '-//ref//x//')\n"
        "cal.add('version', '2.0')\n"
        "cal.add('method', 'REQUEST')\n"
        "ev = icalendar.Event()\n"
        "ev.add('uid', 'ref-1@example.org')\n"
        "ev.add('sequence', 3)\n"
        "ev.add('dtstamp', datetime.datetime(2027, 2, 1, 8, 0, 0, tzinfo=datetime.timezone.utc))\n"
        "ev.add('summary', 'Planning, budget; 规划 ' + 'x' * 80)\n"
        "ev.add('location', 'Building 7, North; Wing')\n"
        "ev.add('dtstart', datetime.datetime(2027, 3, 4, 5, 6, 7, tzinfo=datetime.timezone.utc))\n"
        "ev.add('dtend', datetime.datetime(2027, 3, 4, 6, 0, 0, tzinfo=datetime.timezone.utc))\n"
        "ev.add('description', 'Agenda:\\n1. numbers\\n2. people')\n"
        "ev.add('organizer', 'mailto:chair@example.org')\n"
        "for a in ('one@example.org', 'two@example.org'):\n"
        "  at = icalendar.vCalAddress('MAILTO:' + a)\n"
        "  at.params['cn'] = icalendar.vText('A very long display name for ' + a)\n"
        "  at.params['ROLE'] = icalendar.vText('REQ-PARTICIPANT')\n"
        "  ev.add('attendee', at, encode=0)\n"
        "cal.add_component(ev)\n"
        "sys.stdout.buffer.write(cal.to_ical())\n",
        "", &rc);
    ASSERT_EQ(rc, 0) << ics;
    // Guards the test itself: if the library stopped folding, the checks below would pass without
    // exercising unfolding.
    ASSERT_NE(ics.find("\r\n "), std::string::npos) << "reference output is expected folded";
    EMEvent e;
    ASSERT_TRUE(ParseICalendarEvent(ics.c_str(), &e));
    EXPECT_STREQ(e.uid.CStr(), "ref-1@example.org");
    // The 80 letters push SUMMARY past the fold width, and the comma and semicolon arrive escaped.
    EXPECT_EQ(std::string(e.title.CStr()), "Planning, budget; 规划 " + std::string(80, 'x'));
    EXPECT_STREQ(e.location.CStr(), "Building 7, North; Wing");
    // 2027-03-04 05:06:07 UTC, with odd minutes and seconds so that swapped or dropped parts would
    // show.
    EXPECT_EQ(e.startSec, 1804136767);
    EXPECT_EQ(e.endSec, 1804140000);
    EXPECT_STREQ(e.description.CStr(), "Agenda:\n1. numbers\n2. people");
    EXPECT_STREQ(e.organizer.CStr(), "chair@example.org");
    // The long cn parameters put folds into the part before the address, and none of that text may
    // reach the list.
    EXPECT_STREQ(e.attendees.CStr(), "one@example.org, two@example.org");
    EXPECT_EQ(e.sequence, 3);
    EXPECT_EQ(e.stampSec, 1801468800);
    EXPECT_STREQ(ICalendarMethod(ics.c_str()).CStr(), "REQUEST");
}

// A calendar of one occurrence's change and the repeating meeting, in
// either order, as python3-icalendar writes it: the reader keeps the
// RECURRENCE-ID of the first VEVENT, as python reads it there, and none
// when the first is the meeting itself.
TEST(EMICalendarReference, RecurrenceIdOfTheFirstEventAsPythonReadsIt) {
    // The script puts the changed occurrence first for "1" and the repeating meeting first for
    // "0".
    for (const char* occurrenceFirst : {"1", "0"}) {
        SCOPED_TRACE(occurrenceFirst);
        int rc = 0;
        std::string out = ztest::RunPython(
            "import sys, datetime, icalendar, zoneinfo\n"
            "tz = zoneinfo.ZoneInfo('Europe/Berlin')\n"
            "cal = icalendar.Calendar()\n"
            "cal.add('prodid', '-//ref//x//')\n"
            "cal.add('version', '2.0')\n"
            "cal.add('method', 'CANCEL')\n"
            "series = icalendar.Event()\n"
            "series.add('uid', 'series-9@example.org')\n"
            "series.add('dtstart', datetime.datetime(2027, 1, 10, 9, 0, tzinfo=tz))\n"
            "series.add('rrule', {'freq': 'weekly', 'count': 10})\n"
            "one = icalendar.Event()\n"
            "one.add('uid', 'series-9@example.org')\n"
            "one.add('recurrence-id', datetime.datetime(2027, 1, 17, 9, 0, tzinfo=tz))\n"
            "one.add('dtstart', datetime.datetime(2027, 1, 17, 9, 0, tzinfo=tz))\n"
            "for e in ((one, series) if sys.stdin.read() == '1' else (series, one)):\n"
            "  cal.add_component(e)\n"
            "text = cal.to_ical()\n"
            "first = icalendar.Calendar.from_ical(text).walk('VEVENT')[0]\n"
            "rid = first.get('RECURRENCE-ID')\n"
            "sys.stdout.buffer.write((rid.to_ical() if rid else b'') + b'\\n' + text)\n",
            occurrenceFirst, &rc);
        ASSERT_EQ(rc, 0) << out;
        // Python's reading of the first event's RECURRENCE-ID is on the first line, empty when
        // there is none; the calendar itself starts after that line break.
        size_t cut = out.find('\n');
        ASSERT_NE(cut, std::string::npos);
        EMEvent e;
        ASSERT_TRUE(ParseICalendarEvent(out.c_str() + cut + 1, &e));
        // The value is kept as text, exactly as written, and not converted to seconds.
        EXPECT_EQ(std::string(e.recurrenceId.CStr()), out.substr(0, cut));
        EXPECT_EQ(e.recurrenceId.IsEmpty(), *occurrenceFirst == '0');
    }
    // Any RECURRENCE-ID line names an occurrence, even one without a value.
    EMEvent e;
    ASSERT_TRUE(ParseICalendarEvent(
        "BEGIN:VEVENT\r\nUID:a\r\nRECURRENCE-ID;RANGE=THISANDFUTURE:\r\nEND:VEVENT\r\n", &e));
    // An empty recurrenceId means the whole meeting, so something must be stored here even though
    // the line has no value.
    EXPECT_FALSE(e.recurrenceId.IsEmpty());
}

TEST(EMICalendarRead, ReadsBackWhatWeWrite) {
    EMEvent sent = Meeting();
    // Holds a real backslash followed by 'n', twice. Both must return as two characters and not as
    // a line break, which depends on the writer doubling them.
    sent.title = ZString::FromCString("Plan, then act; C:\\new \\n");
    sent.rsvp = ZString::FromCString("DECLINED");
    ZString text;
    BuildICalendar(text, sent, "REPLY");
    EMEvent got;
    ASSERT_TRUE(ParseICalendarEvent(text.CStr(), &got));
    // The reply state is not among the compared fields.
    for (auto field : {&EMEvent::uid, &EMEvent::title, &EMEvent::location, &EMEvent::organizer,
                       &EMEvent::attendees, &EMEvent::status, &EMEvent::description})
        EXPECT_STREQ((got.*field).CStr(), (sent.*field).CStr());
    EXPECT_EQ(got.startSec, sent.startSec);
    EXPECT_EQ(got.endSec, sent.endSec);
}

// Calendars that ship with python3-icalendar's own tests.
TEST(EMICalendarReference, IcalendarTestFiles) {
    const std::string dir = "/usr/lib/python3/dist-packages/icalendar/tests/";
    std::string text;
    // These files come with the Debian package, so without it the test stops here.
    ASSERT_TRUE(ztest::ReadFile(dir + "encoding.ics", &text));
    EMEvent e;
    ASSERT_TRUE(ParseICalendarEvent(text.c_str(), &e));
    EXPECT_STREQ(e.uid.CStr(), "123456");
    EXPECT_STREQ(e.title.CStr(), "Non-ASCII Test: ÄÖÜ äöü €");
    EXPECT_STREQ(e.location.CStr(), "Tribstrül");
    // 2010-10-10 10:00 UTC, with the end below two hours later.
    EXPECT_EQ(e.startSec, 1286704800);
    EXPECT_EQ(e.endSec, 1286712000);

    ASSERT_TRUE(ztest::ReadFile(dir + "america_new_york.ics", &text));
    // The same record is reused; parsing resets it, so nothing of the first file can satisfy these
    // checks.
    ASSERT_TRUE(ParseICalendarEvent(text.c_str(), &e));
    EXPECT_STREQ(e.uid.CStr(), "noend123");
    // The later DTSTART, 10:00 in the text's own New York zone (EDT).
    EXPECT_EQ(e.startSec, 1409306400 + 4 * 3600);
}

// A feed with folded, escaped text: the first event's properties must read
// as python3-icalendar reads them.
TEST(EMICalendarReference, FoldedFeedMatchesIcalendar) {
    const std::string path =
        "/usr/lib/python3/dist-packages/icalendar/tests/issue_53_parsing_failure.ics";
    std::string text;
    ASSERT_TRUE(ztest::ReadFile(path, &text));
    int rc = 0;
    std::string ref =
        ztest::RunPython("import sys, icalendar\n"
                         "cal = icalendar.Calendar.from_ical(sys.stdin.buffer.read())\n"
                         "keys = ('UID', 'SUMMARY', 'LOCATION', 'DESCRIPTION')\n"
                         "ev = cal.walk('VEVENT')[0]\n"
                         "sys.stdout.write('\\x1e'.join(str(ev.get(k, '')) for k in keys))\n",
                         text, &rc);
    ASSERT_EQ(rc, 0) << ref;
    EMEvent e;
    ASSERT_TRUE(ParseICalendarEvent(text.c_str(), &e));
    // Joined in the script's key order with the same separator, so a single comparison covers the
    // four fields.
    std::string ours = std::string(e.uid.CStr()) + "\x1e" + e.title.CStr() + "\x1e" +
                       e.location.CStr() + "\x1e" + e.description.CStr();
    EXPECT_EQ(ours, ref);
    // The first of its three meetups, not the last.
    EXPECT_NE(ours.find("Details: http://www.meetup.com/DevOpsDC/events/47635522/"),
              std::string::npos);
}
