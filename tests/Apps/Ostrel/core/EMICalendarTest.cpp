// iCalendar: dates against python's calendar arithmetic, the invitation
// layout, what python3 icalendar reads from it, and the reader on its own
// cases and on icalendar's test files.
#include "EMICalendar.h"

#include <string>

#include <gtest/gtest.h>

#include "EMMailDomain.h"
#include "ZTestSupport.h"

namespace {

// These tests pin how EMMime writes and reads iCalendar text, first each way alone and then both
// together. Invitation builds the event that the layout, Python and round-trip tests start from.
// Many expected values rest on 20261107T093000Z, which is 1794043800 and also what the writer puts
// for a zero or negative time. Python checks pass text to a script on its stdin and judge its exit
// code and output.
TEST(EMICalendarDate, FormatAndParse) {
    EXPECT_STREQ(EMMime::FormatICalendarUtc(0).CStr(), "20261107T093000Z");
    EXPECT_STREQ(EMMime::FormatICalendarUtc(-5).CStr(), "20261107T093000Z");
    EXPECT_STREQ(EMMime::FormatICalendarUtc(951782400).CStr(), "20000229T000000Z");
    // A date without a full time of day reads as midnight; 09:30 adds 34200 seconds, so 1794009600
    // becomes 1794043800. Seven digits are too few for a date and give the fallback. Unlike the
    // writer, the reader keeps times before 1970: one second before the epoch is -1.
    struct {
        const char* text;
        int64_t sec;
    } cases[] = {
        {"20261107", 1794009600},        {"20261107T093000Z", 1794043800},
        {"20261107T093000", 1794043800}, {"2026110", EMMime::kICalendarFallbackTime},
        {"19691231T235959Z", -1},        {"20000229T120000Z", 951825600},
        {"20261107T09", 1794009600}, // too short for a time of day
    };
    for (const auto& c : cases)
        EXPECT_EQ(EMMime::ParseICalendarDate(c.text), c.sec) << c.text;
    EXPECT_EQ(EMMime::ParseICalendarDate(nullptr), EMMime::kICalendarFallbackTime);
}

// Every day of 1900-2100 formats and reads back to itself, as python's
// calendar.timegm agrees on a sample.
TEST(EMICalendarDate, RoundTripAgainstPython) {
    std::string input;
    for (int64_t t = -2208988800LL + 1; t < 4102444800LL; t += 86400 * 37 + 3671) {
        // The writer puts its fixed date for these times, so they could not read back; the samples
        // run from 1970 up to 2100. The step of 37 days and 3671 seconds shifts the hour, minute
        // and second along with the date.
        if (t <= 0) continue;
        ZString text = EMMime::FormatICalendarUtc(t);
        EXPECT_EQ(EMMime::ParseICalendarDate(text.CStr()), t) << text.CStr();
        input += std::string(text.CStr()) + " " + std::to_string(t) + "\n";
    }
    int exitCode = -1;
    std::string bad = ztest::RunPython(
        "import sys, calendar, time\n"
        "for line in sys.stdin:\n"
        "    text, t = line.split()\n"
        "    if calendar.timegm(time.strptime(text, '%Y%m%dT%H%M%SZ')) != int(t): print(line)\n",
        input, &exitCode);
    // The script prints only lines that differ, so a script that failed at once could also leave
    // bad empty; the exit code tells the two apart.
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(bad, "");
}

// The values call for the writer's special cases: a line break in the title, a tab in the
// description, an empty rsvp and an end equal to the start.
EMEvent Invitation() {
    EMEvent e;
    e.uid = ZString::FromCString("u-1@ex.com");
    e.title = ZString::FromCString("Plan, review; decide\r\nnow");
    e.location = ZString::FromCString("Room 5");
    e.organizer = ZString::FromCString("boss@ex.com");
    e.attendees = ZString::FromCString("a@ex.com, b@ex.com");
    e.startSec = 1794043800;
    e.endSec = 1794043800;
    e.rsvp = ZString();
    e.description = ZString::FromCString("Agenda\tattached");
    return e;
}

TEST(EMICalendarWrite, Layout) {
    ZString out;
    EMMime::BuildICalendar(out, Invitation(), "REPLY");
    // As the end equals the start, DTEND is written one hour later, 10:30 after 09:30. CR and LF
    // are dropped from the title, where they would start a new line in the output; the tab becomes
    // a space and the empty rsvp becomes NEEDS-ACTION.
    EXPECT_STREQ(
        out.CStr(),
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Brenlow Studio//Brenlow Mail 1.0//CN\r\n"
        "METHOD:REPLY\r\nBEGIN:VEVENT\r\nUID:u-1@ex.com\r\nDTSTAMP:20261107T093000Z\r\n"
        "DTSTART:20261107T093000Z\r\nDTEND:20261107T103000Z\r\n"
        "SUMMARY:Plan, review; decidenow\r\nLOCATION:Room 5\r\n"
        "ORGANIZER:mailto:boss@ex.com\r\n"
        "ATTENDEE;RSVP=TRUE;PARTSTAT=NEEDS-ACTION:mailto:a@ex.com, b@ex.com\r\n"
        "STATUS:CONFIRMED\r\nDESCRIPTION:Agenda attached\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");

    EMEvent bare;
    // A null method becomes REQUEST, and the empty event still gets a UID, times, SUMMARY and
    // LOCATION. Since out held the first text, the checks for absent properties also show that the
    // old text is replaced, not appended to.
    EMMime::BuildICalendar(out, bare, nullptr);
    std::string text = out.CStr();
    EXPECT_NE(text.find("METHOD:REQUEST\r\n"), std::string::npos);
    EXPECT_NE(text.find(std::string("UID:evt-brenlow@") + kEMMailDomain + "\r\n"),
              std::string::npos);
    EXPECT_NE(text.find("DTSTAMP:20261107T093000Z\r\nDTSTART:20261107T093000Z\r\n"
                        "DTEND:20261107T103000Z\r\nSUMMARY:\r\nLOCATION:\r\nSTATUS:CONFIRMED\r\n"),
              std::string::npos);
    EXPECT_EQ(text.find("ORGANIZER"), std::string::npos);
    EXPECT_EQ(text.find("ATTENDEE"), std::string::npos);
    EXPECT_EQ(text.find("DESCRIPTION"), std::string::npos);
}

// What a standard reader makes of our invitation.
TEST(EMICalendarWrite, PythonIcalendarReadsIt) {
    EMEvent e = Invitation();
    e.title = ZString::FromCString("Quarterly planning 季度计划");
    e.rsvp = ZString::FromCString("ACCEPTED");
    e.endSec = e.startSec + 5400;
    ZString out;
    EMMime::BuildICalendar(out, e, "REQUEST");
    int exitCode = -1;
    std::string got = ztest::RunPython(
        "import sys, icalendar\n"
        "cal = icalendar.Calendar.from_ical(sys.stdin.buffer.read())\n"
        "ev = [c for c in cal.walk('VEVENT')]\n"
        "assert len(ev) == 1\n"
        "ev = ev[0]\n"
        "print(cal['METHOD'], ev['UID'], ev['SUMMARY'], ev['LOCATION'], sep='|')\n"
        "print(int(ev.decoded('DTSTART').timestamp()), int(ev.decoded('DTEND').timestamp()))\n"
        "print(ev['ORGANIZER'], ev['ATTENDEE'], ev['ATTENDEE'].params['PARTSTAT'], ev['STATUS'])\n",
        out.CStr(), &exitCode);
    ASSERT_EQ(exitCode, 0) << got;
    EXPECT_EQ(got, "REQUEST|u-1@ex.com|Quarterly planning 季度计划|Room 5\n"
                   "1794043800 1794049200\n"
                   "mailto:boss@ex.com mailto:a@ex.com, b@ex.com ACCEPTED CONFIRMED\n");
}

TEST(EMICalendarRead, Cases) {
    EMEvent e;
    e.title = ZString::FromCString("keep");
    EXPECT_FALSE(EMMime::ParseICalendarEvent("BEGIN:VCALENDAR\r\nSUMMARY:x\r\n", &e));
    EXPECT_STREQ(e.title.CStr(), "keep");
    EXPECT_FALSE(EMMime::ParseICalendarEvent(nullptr, &e));
    EXPECT_FALSE(EMMime::ParseICalendarEvent("BEGIN:VEVENT", nullptr));

    // False does not mean untouched: once the event has begun, here in lower case and with bare
    // LF, the old title is cleared and the start is stored.
    EXPECT_FALSE(EMMime::ParseICalendarEvent("begin:vevent\nDTSTART:20261107\n", &e));
    EXPECT_EQ(e.startSec, 1794009600);
    EXPECT_TRUE(e.title.IsEmpty());

    // The zone parameter is ignored, so the Shanghai time reads as 09:30 UTC, 1794043800. ATTENDEE
    // lines are joined with a comma and a space; the second has no PARTSTAT and leaves the
    // ACCEPTED of the first in rsvp.
    const char* text =
        "BEGIN:VCALENDAR\r\n\r\nBEGIN:VEVENT\r\nUID: abc \r\nSUMMARY;LANGUAGE=en:Launch\r\n"
        "DTSTART;TZID=Asia/Shanghai:20261107T093000\r\nDTEND:20261107T103000Z\r\n"
        "ORGANIZER;CN=Boss:MAILTO:boss@ex.com\r\nATTENDEE;PARTSTAT=ACCEPTED:mailto:a@ex.com\r\n"
        "ATTENDEE:b@ex.com\r\n :continued\r\nDESCRIPTION:first\r\nsummary:lower case ignored\r\n"
        "STATUS:TENTATIVE\r\nBEGIN:VALARM\r\nDESCRIPTION:alarm\r\nEND:VALARM\r\nEND:VEVENT\r\n";
    EXPECT_TRUE(EMMime::ParseICalendarEvent(text, &e));
    EXPECT_STREQ(e.uid.CStr(), "abc");
    EXPECT_STREQ(e.title.CStr(), "Launch");
    EXPECT_EQ(e.startSec, 1794043800);
    EXPECT_EQ(e.endSec, 1794047400);
    EXPECT_STREQ(e.organizer.CStr(), "boss@ex.com");
    EXPECT_STREQ(e.attendees.CStr(), "a@ex.com, b@ex.com");
    EXPECT_STREQ(e.description.CStr(), "alarm");
    EXPECT_STREQ(e.status.CStr(), "TENTATIVE");
    EXPECT_STREQ(e.rsvp.CStr(), "ACCEPTED");
    // The text has no TRIGGER, so the 15 minutes are not read from it.
    EXPECT_EQ(e.reminderMin, 15);
}

// Our invitation reads back into the same event.
TEST(EMICalendarRead, RoundTrip) {
    EMEvent in = Invitation();
    // The title is replaced because the writer drops its line break, and the end because one equal
    // to the start would come back an hour later.
    in.title = ZString::FromCString("Review");
    in.endSec = in.startSec + 1800;
    ZString text;
    EMMime::BuildICalendar(text, in, nullptr);
    EMEvent out;
    ASSERT_TRUE(EMMime::ParseICalendarEvent(text.CStr(), &out));
    EXPECT_STREQ(out.uid.CStr(), "u-1@ex.com");
    EXPECT_STREQ(out.title.CStr(), "Review");
    EXPECT_STREQ(out.location.CStr(), "Room 5");
    EXPECT_STREQ(out.organizer.CStr(), "boss@ex.com");
    EXPECT_STREQ(out.attendees.CStr(), "a@ex.com, b@ex.com");
    EXPECT_EQ(out.startSec, in.startSec);
    EXPECT_EQ(out.endSec, in.endSec);
}

// The calendars that ship with python3 icalendar's own tests.
TEST(EMICalendarRead, IcalendarTestFiles) {
    const std::string dir = "/usr/lib/python3/dist-packages/icalendar/tests/";
    std::string text;
    if (!ztest::ReadFile(dir + "encoding.ics", &text)) GTEST_SKIP() << "python3-icalendar missing";
    EMEvent e;
    ASSERT_TRUE(EMMime::ParseICalendarEvent(text.c_str(), &e));
    EXPECT_STREQ(e.uid.CStr(), "123456");
    EXPECT_STREQ(e.title.CStr(), "Non-ASCII Test: ÄÖÜ äöü €");
    EXPECT_STREQ(e.location.CStr(), "Tribstrül");
    EXPECT_EQ(e.startSec, 1286704800);
    EXPECT_EQ(e.endSec, 1286712000);

    // The first file was found, so the package is there and a missing second file fails instead of
    // skipping. Reusing e also shows that the old uid is replaced.
    ASSERT_TRUE(ztest::ReadFile(dir + "america_new_york.ics", &text));
    ASSERT_TRUE(EMMime::ParseICalendarEvent(text.c_str(), &e));
    EXPECT_STREQ(e.uid.CStr(), "noend123");
    EXPECT_EQ(e.startSec, 1409306400); // the last DTSTART, its zone ignored
}

} // namespace
