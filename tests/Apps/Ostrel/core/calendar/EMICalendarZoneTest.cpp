// Invitations as other calendars write them: the event read from its own
// VEVENT, its times read in the zones they name, each compared with
// python3-icalendar's reading of the same text (its VTIMEZONE through
// icalendar, IANA names through zoneinfo, local times as RFC 5545 reads
// them), and the work a zone may cost.
#include "EMICalendar.h"
#include "EMOutlookZones.h"
#include "ZTime.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ZTestSupport.h"

using namespace EMMime;

namespace {

// The reference: the first VEVENT's start and end as Unix times (0 when
// absent), its description, title, sequence and attendees. A TZID is read
// by the text's VTIMEZONE of that TZID (icalendar's own reading of it),
// else by zoneinfo, else as UTC; a time that occurs twice is its first
// occurrence, one that a change skipped takes the offset before it.
const char kReferenceScript[] = R"PY(
import sys, datetime, zoneinfo, icalendar, pytz
UTC = datetime.timezone.utc
zones = {}

def one(p):
    return p[-1] if isinstance(p, list) else p

def instant(cal, ev, key):
    p = ev.get(key)
    if p is None:
        return 0
    p = one(p)
    dt = p.dt
    if not isinstance(dt, datetime.datetime):
        return int(datetime.datetime(dt.year, dt.month, dt.day, tzinfo=UTC).timestamp())
    tzid = p.params.get('TZID')
    naive = dt.replace(tzinfo=None)
    if tzid is None:
        return int(dt.timestamp())  # UTC when it ends in Z, else the local zone's
    for tz in cal.walk('VTIMEZONE'):
        if str(tz['TZID']) == tzid:
            key = tz.to_ical()
            zone = zones.get(key) or zones.setdefault(key, tz.to_tz())
            try:
                local = zone.localize(naive, is_dst=None)
            except pytz.AmbiguousTimeError:
                local = zone.localize(naive, is_dst=True)
            except pytz.NonExistentTimeError:
                local = zone.localize(naive, is_dst=False)
            return int(local.timestamp())
    try:
        return int(naive.replace(tzinfo=zoneinfo.ZoneInfo(tzid)).timestamp())
    except Exception:
        return int(naive.replace(tzinfo=UTC).timestamp())

def address(a):
    s = str(a)
    i = s.lower().find('mailto:')
    return s[i + 7:] if i >= 0 else s

for text in sys.stdin.buffer.read().split(b'\x1e')[:-1]:
    cal = icalendar.Calendar.from_ical(text)
    ev = cal.walk('VEVENT')[0]
    attendees = ev.get('ATTENDEE', [])
    if not isinstance(attendees, list):
        attendees = [attendees]
    print(instant(cal, ev, 'DTSTART'), instant(cal, ev, 'DTEND'),
          str(ev.get('DESCRIPTION', '')), str(ev.get('SUMMARY', '')),
          int(ev.get('SEQUENCE', 0)), ', '.join(address(a) for a in attendees),
          sep='\x1f', end='\x1e')
)PY";

std::string Ours(const std::string& text) {
    EMEvent e;
    if (!ParseICalendarEvent(text.c_str(), &e)) return "(no event)\x1e";
    return std::to_string(e.startSec) + "\x1f" + std::to_string(e.endSec) + "\x1f" +
           e.description.CStr() + "\x1f" + e.title.CStr() + "\x1f" + std::to_string(e.sequence) +
           "\x1f" + e.attendees.CStr() + "\x1e";
}

std::vector<std::string> Records(const std::string& all) {
    std::vector<std::string> out;
    size_t at = 0;
    for (size_t end; (end = all.find('\x1e', at)) != std::string::npos; at = end + 1)
        out.push_back(all.substr(at, end - at + 1));
    return out;
}

// Every text read by us and by the reference, field by field.
void ExpectAsPythonReads(const std::vector<std::string>& texts) {
    std::string input;
    for (const std::string& t : texts)
        input += t + "\x1e";
    int rc = 0;
    std::string ref = ztest::RunPython(kReferenceScript, input, &rc);
    ASSERT_EQ(rc, 0) << ref;
    std::vector<std::string> want = Records(ref);
    ASSERT_EQ(want.size(), texts.size()) << ref;
    for (size_t i = 0; i < texts.size(); i++)
        EXPECT_EQ(Ours(texts[i]), want[i]) << "text " << i << ":\n" << texts[i];
}

// The VTIMEZONEs Outlook and Exchange write for Windows zone names.
const char kPacific[] = "BEGIN:VTIMEZONE\r\n"
                        "TZID:Pacific Standard Time\r\n"
                        "BEGIN:STANDARD\r\n"
                        "DTSTART:16010101T020000\r\n"
                        "TZOFFSETFROM:-0700\r\n"
                        "TZOFFSETTO:-0800\r\n"
                        "RRULE:FREQ=YEARLY;INTERVAL=1;BYDAY=1SU;BYMONTH=11\r\n"
                        "END:STANDARD\r\n"
                        "BEGIN:DAYLIGHT\r\n"
                        "DTSTART:16010101T020000\r\n"
                        "TZOFFSETFROM:-0800\r\n"
                        "TZOFFSETTO:-0700\r\n"
                        "RRULE:FREQ=YEARLY;INTERVAL=1;BYDAY=2SU;BYMONTH=3\r\n"
                        "END:DAYLIGHT\r\n"
                        "END:VTIMEZONE\r\n";
const char kAusEastern[] = "BEGIN:VTIMEZONE\r\n"
                           "TZID:AUS Eastern Standard Time\r\n"
                           "BEGIN:STANDARD\r\n"
                           "DTSTART:16010101T030000\r\n"
                           "TZOFFSETFROM:+1100\r\n"
                           "TZOFFSETTO:+1000\r\n"
                           "RRULE:FREQ=YEARLY;INTERVAL=1;BYDAY=1SU;BYMONTH=4\r\n"
                           "END:STANDARD\r\n"
                           "BEGIN:DAYLIGHT\r\n"
                           "DTSTART:16010101T020000\r\n"
                           "TZOFFSETFROM:+1000\r\n"
                           "TZOFFSETTO:+1100\r\n"
                           "RRULE:FREQ=YEARLY;INTERVAL=1;BYDAY=1SU;BYMONTH=10\r\n"
                           "END:DAYLIGHT\r\n"
                           "END:VTIMEZONE\r\n";

// An Exchange invitation: the zone block, then the event with its
// reminder after the description.
std::string Outlook(const std::string& zones, const std::string& zone, const char* start,
                    const char* end, const char* description = "Agenda: budget 2027") {
    return "BEGIN:VCALENDAR\r\n"
           "METHOD:REQUEST\r\n"
           "PRODID:Microsoft Exchange Server 2010\r\n"
           "VERSION:2.0\r\n" +
           zones +
           "BEGIN:VEVENT\r\n"
           "ORGANIZER;CN=Anna Schmidt:mailto:anna@example.de\r\n"
           "ATTENDEE;ROLE=REQ-PARTICIPANT;PARTSTAT=NEEDS-ACTION;RSVP=TRUE;CN=Ben:mailto:ben@exa\r\n"
           " mple.org\r\n"
           "DESCRIPTION;LANGUAGE=de-DE:" +
           description +
           "\r\n"
           "UID:040000008200E00074C5B7101A82E00800000000D0A1\r\n"
           "SUMMARY;LANGUAGE=de-DE:Budgetrunde\r\n"
           "DTSTART;TZID=" +
           zone + ":" + start +
           "\r\n"
           "DTEND;TZID=" +
           zone + ":" + end +
           "\r\n"
           "CLASS:PUBLIC\r\n"
           "PRIORITY:5\r\n"
           "DTSTAMP:20261220T101500Z\r\n"
           "TRANSP:OPAQUE\r\n"
           "STATUS:CONFIRMED\r\n"
           "SEQUENCE:0\r\n"
           "LOCATION;LANGUAGE=de-DE:Raum 4\r\n"
           "BEGIN:VALARM\r\n"
           "DESCRIPTION:REMINDER\r\n"
           "TRIGGER;RELATED=START:-PT15M\r\n"
           "ACTION:DISPLAY\r\n"
           "END:VALARM\r\n"
           "END:VEVENT\r\n"
           "END:VCALENDAR\r\n";
}

// A web calendar's invitation: an IANA name and no VTIMEZONE, a reminder
// after the description.
std::string WebCalendar(const char* zone, const char* start, const char* end,
                        const char* reminder = "This is an event reminder") {
    return std::string("BEGIN:VCALENDAR\r\n"
                       "PRODID:-//Example Web Calendar//EN\r\n"
                       "VERSION:2.0\r\n"
                       "CALSCALE:GREGORIAN\r\n"
                       "METHOD:REQUEST\r\n"
                       "BEGIN:VEVENT\r\n"
                       "DTSTART;TZID=") +
           zone + ":" + start + "\r\nDTEND;TZID=" + zone + ":" + end +
           "\r\n"
           "DTSTAMP:20261215T120000Z\r\n"
           "ORGANIZER;CN=Chair:mailto:chair@example.com\r\n"
           "UID:7kukuqrfedlm2e0k9@example.com\r\n"
           "ATTENDEE;CUTYPE=INDIVIDUAL;ROLE=REQ-PARTICIPANT;PARTSTAT=NEEDS-ACTION;RSVP=\r\n"
           " TRUE;CN=you@example.org;X-NUM-GUESTS=0:mailto:you@example.org\r\n"
           "DESCRIPTION:Quarterly planning\\, with the numbers\r\n"
           "SEQUENCE:1\r\n"
           "STATUS:CONFIRMED\r\n"
           "SUMMARY:Planning\r\n"
           "TRANSP:OPAQUE\r\n"
           "BEGIN:VALARM\r\n"
           "ACTION:DISPLAY\r\n"
           "DESCRIPTION:" +
           reminder +
           "\r\n"
           "TRIGGER:-P0DT0H10M0S\r\n"
           "END:VALARM\r\n"
           "END:VEVENT\r\n"
           "END:VCALENDAR\r\n";
}

} // namespace

// Outlook's Windows zone names with their VTIMEZONE: winter and summer on
// both sides of each change (the last Sundays of March and October in
// Europe, the second Sunday of March and first of November in the US), the
// times a change skips or repeats, and a southern zone.
TEST(EMICalendarReference, OutlookWindowsZones) {
    std::string europe = "W. Europe Standard Time", pacific = "Pacific Standard Time";
    std::string aus = "AUS Eastern Standard Time";
    ExpectAsPythonReads({
        Outlook(kWEurope, europe, "20270110T090000", "20270110T100000"),
        Outlook(kWEurope, europe, "20270705T140000", "20270705T153000"),
        Outlook(kWEurope, europe, "20270327T090000", "20270329T090000"),
        Outlook(kWEurope, europe, "20271030T100000", "20271101T100000"),
        Outlook(kWEurope, europe, "20270328T023000", "20271031T023000"),
        Outlook(kPacific, pacific, "20270313T090000", "20270315T090000"),
        Outlook(kPacific, pacific, "20271106T090000", "20271108T090000"),
        Outlook(kPacific, pacific, "20270314T023000", "20271107T013000"),
        Outlook(kAusEastern, aus, "20270403T090000", "20270405T090000"),
        Outlook(kAusEastern, aus, "20271002T090000", "20271004T090000"),
        // Two zones in one text; the quoted TZID form Exchange also writes.
        Outlook(std::string(kPacific) + kWEurope, "\"" + europe + "\"", "20270110T090000",
                "20270110T100000"),
    });
    // The instants themselves: 09:00 in Berlin's winter is 08:00 UTC.
    EMEvent e;
    ASSERT_TRUE(ParseICalendarEvent(
        Outlook(kWEurope, europe, "20270110T090000", "20270705T140000").c_str(), &e));
    EXPECT_EQ(e.startSec, 1799568000); // 2027-01-10T08:00:00Z
    EXPECT_EQ(e.endSec, 1814788800);   // 2027-07-05T12:00:00Z
}

// IANA names without a VTIMEZONE, read by the system's zone database.
TEST(EMICalendarReference, IanaZonesWithoutVTimezone) {
    ExpectAsPythonReads({
        WebCalendar("America/New_York", "20270313T090000", "20270315T090000"),
        WebCalendar("America/New_York", "20271106T090000", "20271108T090000"),
        WebCalendar("America/New_York", "20270314T023000", "20271107T013000"),
        WebCalendar("Europe/Berlin", "20270327T090000", "20270329T090000"),
        WebCalendar("Europe/Berlin", "20271030T100000", "20271101T100000"),
        WebCalendar("Australia/Sydney", "20270403T090000", "20270405T090000"),
        WebCalendar("Australia/Sydney", "20271002T090000", "20271004T090000"),
        // Sao Paulo kept summer time until 2019; it began at midnight.
        WebCalendar("America/Sao_Paulo", "20190115T100000", "20190715T100000"),
        WebCalendar("America/Sao_Paulo", "20181104T003000", "20181105T120000"),
        WebCalendar("America/Sao_Paulo", "20270115T100000", "20270715T100000"),
        WebCalendar("Asia/Kolkata", "20270110T093000", "20270110T103000"),
        // A name the database lacks is read as UTC.
        WebCalendar("Mars/Olympus_Mons", "20270110T093000", "20270110T103000"),
    });
}

// The reminder's text after the event's description (Outlook's, a web
// calendar's, a German default) is the alarm's, not the meeting's.
TEST(EMICalendarReference, AlarmTextStaysWithTheAlarm) {
    ExpectAsPythonReads({
        Outlook(kWEurope, "W. Europe Standard Time", "20270110T090000", "20270110T100000"),
        WebCalendar("Europe/Berlin", "20270110T090000", "20270110T100000"),
        WebCalendar("Europe/Berlin", "20270110T090000", "20270110T100000",
                    "Erinnerung an Ihren Termin"),
        // An event whose only description is its alarm's has none.
        "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:a-1\r\nSUMMARY:Call\r\n"
        "DTSTART:20270110T090000Z\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Reminder\r\n"
        "TRIGGER:-PT5M\r\nATTENDEE:mailto:alarm@example.org\r\nEND:VALARM\r\n"
        "ATTENDEE:mailto:guest@example.org\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
    });
}

// A series with one changed instance: the second VEVENT (RECURRENCE-ID)
// has its own title, time, sequence and attendees; the invitation is the
// series.
TEST(EMICalendarReference, ChangedInstanceOfASeries) {
    std::string zone = "W. Europe Standard Time";
    auto series = [&](const std::string& zones) {
        return "BEGIN:VCALENDAR\r\nMETHOD:REQUEST\r\nVERSION:2.0\r\n" + zones +
               "BEGIN:VEVENT\r\n"
               "UID:series-1@example.org\r\n"
               "SEQUENCE:1\r\n"
               "SUMMARY:Weekly sync\r\n"
               "DESCRIPTION:Standing agenda\r\n"
               "RRULE:FREQ=WEEKLY;BYDAY=MO\r\n"
               "DTSTART;TZID=" +
               zone +
               ":20270104T100000\r\n"
               "DTEND;TZID=" +
               zone +
               ":20270104T103000\r\n"
               "ATTENDEE;CN=A:mailto:a@example.org\r\n"
               "DTSTAMP:20261220T080000Z\r\n"
               "END:VEVENT\r\n"
               "BEGIN:VEVENT\r\n"
               "UID:series-1@example.org\r\n"
               "RECURRENCE-ID;TZID=" +
               zone +
               ":20270111T100000\r\n"
               "SEQUENCE:3\r\n"
               "SUMMARY:Weekly sync (moved)\r\n"
               "DESCRIPTION:Moved to Tuesday\r\n"
               "DTSTART;TZID=" +
               zone +
               ":20270112T150000\r\n"
               "DTEND;TZID=" +
               zone +
               ":20270112T153000\r\n"
               "ATTENDEE;CN=B:mailto:b@example.org\r\n"
               "DTSTAMP:20261222T080000Z\r\n"
               "END:VEVENT\r\n"
               "END:VCALENDAR\r\n";
    };
    ExpectAsPythonReads({series(kWEurope)});
    EMEvent e;
    ASSERT_TRUE(ParseICalendarEvent(series(kWEurope).c_str(), &e));
    EXPECT_STREQ(e.title.CStr(), "Weekly sync");
    EXPECT_EQ(e.sequence, 1);
    EXPECT_EQ(e.stampSec, 1797753600); // the series' DTSTAMP, 2026-12-20T08:00:00Z
    EXPECT_STREQ(e.attendees.CStr(), "a@example.org");
}

// Components after the event keep their own properties: a to-do, a
// journal entry, an availability block, and the zone written after the
// event that uses it (under a name only that VTIMEZONE knows).
TEST(EMICalendarReference, LaterComponentsKeepTheirProperties) {
    const std::string event = "BEGIN:VEVENT\r\n"
                              "UID:launch-7@example.org\r\n"
                              "SUMMARY:Launch review\r\n"
                              "DESCRIPTION:Go or no go\r\n"
                              "DTSTART;TZID=Customized Time Zone:20270610T140000\r\n"
                              "DTEND;TZID=Customized Time Zone:20270610T150000\r\n"
                              "SEQUENCE:2\r\n"
                              "END:VEVENT\r\n";
    const std::string zone = "BEGIN:VTIMEZONE\r\n"
                             "TZID:Customized Time Zone\r\n"
                             "BEGIN:STANDARD\r\n"
                             "DTSTART:16010101T030000\r\n"
                             "TZOFFSETFROM:+1000\r\n"
                             "TZOFFSETTO:+0930\r\n"
                             "RRULE:FREQ=YEARLY;INTERVAL=1;BYDAY=1SU;BYMONTH=4\r\n"
                             "END:STANDARD\r\n"
                             "BEGIN:DAYLIGHT\r\n"
                             "DTSTART:16010101T020000\r\n"
                             "TZOFFSETFROM:+0930\r\n"
                             "TZOFFSETTO:+1000\r\n"
                             "RRULE:FREQ=YEARLY;INTERVAL=1;BYDAY=1SU;BYMONTH=10\r\n"
                             "END:DAYLIGHT\r\n"
                             "END:VTIMEZONE\r\n";
    ExpectAsPythonReads({
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n" + zone + event +
            "BEGIN:VTODO\r\nUID:todo-1\r\nSUMMARY:Prepare slides\r\n"
            "DESCRIPTION:Slides for the review\r\nDTSTART:20270101T080000Z\r\n"
            "DUE:20270601T080000Z\r\nSEQUENCE:9\r\nEND:VTODO\r\nEND:VCALENDAR\r\n",
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n" + zone + event +
            "BEGIN:VJOURNAL\r\nUID:j-1\r\nSUMMARY:Notes\r\nDESCRIPTION:What was said\r\n"
            "DTSTART:20270102T080000Z\r\nEND:VJOURNAL\r\n"
            "BEGIN:VAVAILABILITY\r\nUID:av-1\r\nSUMMARY:Office hours\r\n"
            "DTSTART:20270103T080000Z\r\nBEGIN:AVAILABLE\r\nUID:av-2\r\n"
            "SUMMARY:Mornings\r\nDTSTART:20270104T080000Z\r\nEND:AVAILABLE\r\n"
            "END:VAVAILABILITY\r\nEND:VCALENDAR\r\n",
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n" + event + zone + "END:VCALENDAR\r\n",
    });
}

// Times without Z or TZID are the user's local time, as the TZ variable
// (else the system) gives it.
TEST(EMICalendarReference, FloatingTimesAreLocal) {
    const std::string text = "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:f-1\r\nSUMMARY:Dentist\r\n"
                             "DTSTART:20270110T090000\r\nDTEND:20270705T093000\r\n"
                             "END:VEVENT\r\nEND:VCALENDAR\r\n";
    for (const char* tz : {"Europe/Berlin", "America/Sao_Paulo", "Australia/Sydney"}) {
        SCOPED_TRACE(tz);
        ztest::ScopedEnv env("TZ", tz);
        ExpectAsPythonReads({text});
    }
}

// Zones from tzurl.org, Exchange, Plone and Google that python3-icalendar
// tests itself with: a rule with COUNT, RDATEs, BYMONTHDAY with BYDAY,
// offsets with seconds, and parts that change nothing.
TEST(EMICalendarReference, IcalendarZoneFiles) {
    const std::string dir = "/usr/lib/python3/dist-packages/icalendar/tests/";
    std::vector<std::string> texts;
    for (const char* name :
         {"pacific_fiji.ics", "timezone_rdate.ics", "timezone_same_start.ics", "timezoned.ics",
          "x_location.ics", "issue_112_missing_tzinfo_on_exdate.ics"}) {
        std::string text;
        ASSERT_TRUE(ztest::ReadFile(dir + name, &text)) << name;
        texts.push_back(text);
    }
    ExpectAsPythonReads(texts);
}

// A zone of RDATEs only, a rule that falls on the Sunday among given days,
// and days of the month in every month.
TEST(EMICalendarReference, RdatesAndRuleForms) {
    auto text = [](const std::string& parts, const char* start, const char* end) {
        return "BEGIN:VCALENDAR\r\nBEGIN:VTIMEZONE\r\nTZID:Z1\r\n" + parts +
               "END:VTIMEZONE\r\nBEGIN:VEVENT\r\nUID:r-1\r\nSUMMARY:S\r\nDTSTART;TZID=Z1:" + start +
               "\r\nDTEND;TZID=Z1:" + end + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    };
    const std::string rdates =
        "BEGIN:STANDARD\r\nDTSTART:20261025T030000\r\nRDATE:20261025T030000,20271031T030000\r\n"
        "RDATE:20281029T030000\r\n"
        "TZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\n"
        "BEGIN:DAYLIGHT\r\nDTSTART:20270328T020000\r\nRDATE:20280326T020000\r\n"
        "TZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nEND:DAYLIGHT\r\n";
    const std::string monthDays =
        "BEGIN:DAYLIGHT\r\nDTSTART:19700308T020000\r\n"
        "RRULE:FREQ=YEARLY;BYMONTH=3;BYMONTHDAY=8,9,10,11,12,13,14;BYDAY=SU\r\n"
        "TZOFFSETFROM:-0500\r\nTZOFFSETTO:-0400\r\nEND:DAYLIGHT\r\n"
        "BEGIN:STANDARD\r\nDTSTART:19701101T020000\r\n"
        "RRULE:FREQ=YEARLY;BYMONTH=11;BYMONTHDAY=1,2,3,4,5,6,7;BYDAY=SU\r\n"
        "TZOFFSETFROM:-0400\r\nTZOFFSETTO:-0500\r\nEND:STANDARD\r\n";
    // Days of the month without BYMONTH fall in every month of the year.
    const std::string everyMonth =
        "BEGIN:DAYLIGHT\r\nDTSTART:20000101T000000\r\nRRULE:FREQ=YEARLY;BYMONTHDAY=1\r\n"
        "TZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nEND:DAYLIGHT\r\n"
        "BEGIN:STANDARD\r\nDTSTART:20000115T000000\r\nRRULE:FREQ=YEARLY;BYMONTHDAY=-17\r\n"
        "TZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\n";
    ExpectAsPythonReads({
        text(rdates, "20270110T090000", "20270710T090000"),
        text(rdates, "20271030T120000", "20281030T120000"),
        text(rdates, "20261026T090000", "20270328T023000"),
        text(monthDays, "20270313T090000", "20271108T090000"),
        text(everyMonth, "20270710T090000", "20270725T090000"),
        text(everyMonth, "20270110T090000", "20270405T090000"),
    });
}

// tzurl.org's New York, a history of rules that end (UNTIL in UTC) and an
// RDATE, which icalendar's own reading of VTIMEZONEs refuses: read at
// local times across 1968-2037 and through each change, against
// zoneinfo's America/New_York, whose history it writes down.
TEST(EMICalendarReference, HistoryOfRulesReadAsTheZone) {
    std::string file;
    ASSERT_TRUE(ztest::ReadFile(
        "/usr/lib/python3/dist-packages/icalendar/tests/america_new_york.ics", &file));
    std::string zone = file.substr(file.find("BEGIN:VTIMEZONE"));
    zone = zone.substr(0, zone.find("END:VTIMEZONE") + 15);
    ASSERT_NE(zone.find("UNTIL=20061029T060000Z"), std::string::npos);
    std::string input, ours;
    char local[80];
    for (int year = 1968; year <= 2037; year++)
        for (int month : {1, 2, 3, 4, 7, 10, 11})
            for (int day = 1; day <= 31; day++)
                for (int minute : {30, 90, 150, 750}) {
                    // Every change falls on a Sunday (1970-01-04 was one);
                    // midsummer and midwinter besides.
                    int64_t days = ZTime::DaysFromCivil(year, month, day);
                    bool sunday = (days - 3) % 7 == 0;
                    int64_t y = 0;
                    int32_t m = 0, d = 0;
                    ZTime::CivilFromDays(days, &y, &m, &d);
                    if (m != month) continue; // past the month's end
                    if (!sunday && day != 15) continue;
                    snprintf(local, sizeof local, "%04d%02d%02dT%02d%02d00", year, month, day,
                             minute / 60, minute % 60);
                    std::string text = "BEGIN:VCALENDAR\r\n" + zone +
                                       "\r\nBEGIN:VEVENT\r\nUID:ny\r\n"
                                       "DTSTART;TZID=custom_America/New_York:" +
                                       local + "\r\nEND:VEVENT\r\n";
                    EMEvent e;
                    ASSERT_TRUE(ParseICalendarEvent(text.c_str(), &e));
                    input += std::string(local) + "\n";
                    ours += std::string(local) + " " + std::to_string(e.startSec) + "\n";
                }
    int rc = 0;
    std::string ref =
        ztest::RunPython("import sys, datetime, zoneinfo\n"
                         "z = zoneinfo.ZoneInfo('America/New_York')\n"
                         "for line in sys.stdin:\n"
                         "  d = datetime.datetime.strptime(line.strip(), '%Y%m%dT%H%M%S')\n"
                         "  print(line.strip(), int(d.replace(tzinfo=z).timestamp()))\n",
                         input, &rc);
    ASSERT_EQ(rc, 0) << ref.substr(0, 2000);
    EXPECT_EQ(ours, ref);
}

namespace {

// The reference for zones whose rules name the time of the change: the
// first DTSTART and DTEND with a TZID (Unix times), each read by
// dateutil's tzical reading of the text's VTIMEZONE of that TZID; a time
// that occurs twice is its first occurrence.
const char kDateutilScript[] = R"PY(
import sys, io, re, datetime
from dateutil import tz
for text in sys.stdin.read().split('\x1e')[:-1]:
    zones = tz.tzical(io.StringIO(text))
    out = []
    for key in ('DTSTART', 'DTEND'):
        m = re.search(key + r';TZID="?([^":]*)"?:(\d{8}T\d{6})\r?$', text, re.M)
        local = datetime.datetime.strptime(m.group(2), '%Y%m%dT%H%M%S')
        out.append(str(int(local.replace(tzinfo=zones.get(m.group(1))).timestamp())))
    print(*out, end='\x1e')
)PY";

void ExpectAsDateutilReads(const std::vector<std::string>& texts) {
    std::string input, ours;
    for (const std::string& t : texts) {
        input += t + "\x1e";
        EMEvent e;
        EXPECT_TRUE(ParseICalendarEvent(t.c_str(), &e)) << t;
        ours += std::to_string(e.startSec) + " " + std::to_string(e.endSec) + "\x1e";
    }
    int rc = 0;
    std::string ref = ztest::RunPython(kDateutilScript, input, &rc);
    ASSERT_EQ(rc, 0) << ref;
    std::vector<std::string> want = Records(ref), got = Records(ours);
    ASSERT_EQ(want.size(), texts.size()) << ref;
    for (size_t i = 0; i < texts.size(); i++)
        EXPECT_EQ(got[i], want[i]) << "text " << i << ":\n" << texts[i];
}

// A VTIMEZONE of two yearly rules, each with the time of its change
// written in the rule as well ("" for none) after the part's DTSTART.
std::string TimedZone(const char* id, const char* standardStart, const char* standardRule,
                      const char* daylightStart, const char* daylightRule, const char* winter,
                      const char* summer) {
    return std::string("BEGIN:VTIMEZONE\r\nTZID:") + id +
           "\r\nBEGIN:STANDARD\r\nDTSTART:" + standardStart + "\r\nTZOFFSETFROM:" + summer +
           "\r\nTZOFFSETTO:" + winter + "\r\nRRULE:FREQ=YEARLY;" + standardRule +
           "\r\nEND:STANDARD\r\nBEGIN:DAYLIGHT\r\nDTSTART:" + daylightStart +
           "\r\nTZOFFSETFROM:" + winter + "\r\nTZOFFSETTO:" + summer + "\r\nRRULE:FREQ=YEARLY;" +
           daylightRule + "\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n";
}

// An invitation of a calendar server that names its zones in plain words
// and quotes the TZID.
std::string ServerInvitation(const std::string& zone, const char* id, const char* start,
                             const char* end) {
    return "BEGIN:VCALENDAR\r\nPRODID:-//Example Server//Calendar//EN\r\nVERSION:2.0\r\n"
           "METHOD:REQUEST\r\n" +
           zone + "BEGIN:VEVENT\r\nUID:srv-1@example.net\r\nSUMMARY:Review\r\nDTSTART;TZID=\"" +
           id + "\":" + start + "\r\nDTEND;TZID=\"" + id + "\":" + end +
           "\r\nORGANIZER:mailto:chair@example.net\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

} // namespace

// Zone rules that repeat the time of the change (BYHOUR, BYMINUTE,
// BYSECOND) as some calendar servers write them, in both parts: winter,
// summer and the hours round each change, a "GMT" that keeps the UK's
// summer time (the text's zone, not the database's of that name), and
// rules whose time of change differs from their DTSTART's.
TEST(EMICalendarReference, ZoneRulesThatNameTheTimeOfChange) {
    const std::string eastern =
        TimedZone("Eastern", "16010101T020000", "BYMINUTE=0;BYHOUR=2;BYDAY=1SU;BYMONTH=11",
                  "16010101T020000", "BYMINUTE=0;BYHOUR=2;BYDAY=2SU;BYMONTH=3", "-0500", "-0400");
    const std::string plainEastern =
        TimedZone("Eastern", "16010101T020000", "BYDAY=1SU;BYMONTH=11", "16010101T020000",
                  "BYDAY=2SU;BYMONTH=3", "-0500", "-0400");
    const std::string pacific =
        TimedZone("Pacific", "20070101T020000", "BYHOUR=2;BYMINUTE=0;BYDAY=1SU;BYMONTH=11",
                  "20070101T020000", "BYHOUR=2;BYMINUTE=0;BYDAY=2SU;BYMONTH=3", "-0800", "-0700");
    const std::string gmt =
        TimedZone("GMT", "19710101T020000", "BYMINUTE=0;BYHOUR=2;BYDAY=-1SU;BYMONTH=10",
                  "19710101T010000", "BYMINUTE=0;BYHOUR=1;BYDAY=-1SU;BYMONTH=3", "+0000", "+0100");
    const std::string europe = TimedZone(
        "Western/Central Europe", "19700101T030000", "BYMINUTE=0;BYHOUR=3;BYDAY=-1SU;BYMONTH=10",
        "19700101T020000", "BYMINUTE=0;BYHOUR=2;BYDAY=-1SU;BYMONTH=3", "+0100", "+0200");
    // The rule's time of day, not DTSTART's midnight, is the change's:
    // noon, and half a minute past noon.
    const std::string noon = TimedZone(
        "Noon", "20000101T000000", "BYHOUR=12;BYMINUTE=0;BYSECOND=30;BYDAY=1SU;BYMONTH=10",
        "20000101T000000", "BYHOUR=12;BYDAY=1SU;BYMONTH=4", "+0100", "+0200");
    ExpectAsDateutilReads({
        ServerInvitation(eastern, "Eastern", "20270110T090000", "20270110T100000"),
        ServerInvitation(eastern, "Eastern", "20270710T090000", "20270710T100000"),
        ServerInvitation(eastern, "Eastern", "20270314T013000", "20270314T030000"),
        ServerInvitation(eastern, "Eastern", "20271107T013000", "20271107T020000"),
        ServerInvitation(plainEastern, "Eastern", "20270110T090000", "20270710T090000"),
        ServerInvitation(pacific, "Pacific", "20270110T090000", "20270710T090000"),
        ServerInvitation(pacific, "Pacific", "20270314T013000", "20271107T013000"),
        ServerInvitation(gmt, "GMT", "20270110T090000", "20270110T100000"),
        ServerInvitation(gmt, "GMT", "20270705T140000", "20270705T150000"),
        ServerInvitation(gmt, "GMT", "20270328T003000", "20270328T020000"),
        ServerInvitation(gmt, "GMT", "20271031T013000", "20271031T020000"),
        ServerInvitation(europe, "Western/Central Europe", "20270110T090000", "20270705T140000"),
        ServerInvitation(europe, "Western/Central Europe", "20270328T013000", "20271031T023000"),
        ServerInvitation(noon, "Noon", "20270404T113000", "20270404T130000"),
        ServerInvitation(noon, "Noon", "20271003T120015", "20271003T120045"),
    });
    // 09:00 in New York's winter is 14:00 UTC; a July 14:00 in London 13:00.
    EMEvent e;
    ASSERT_TRUE(ParseICalendarEvent(
        ServerInvitation(eastern, "Eastern", "20270110T090000", "20270110T100000").c_str(), &e));
    EXPECT_EQ(e.startSec, 1799589600); // 2027-01-10T14:00:00Z
    ASSERT_TRUE(ParseICalendarEvent(
        ServerInvitation(gmt, "GMT", "20270705T140000", "20270705T150000").c_str(), &e));
    EXPECT_EQ(e.startSec, 1814792400); // 2027-07-05T13:00:00Z
}

namespace {

std::string ZoneText(const std::string& zones, const std::string& dtstart) {
    return "BEGIN:VCALENDAR\r\n" + zones + "BEGIN:VEVENT\r\nUID:z-1\r\nSUMMARY:S\r\n" + dtstart +
           "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

int64_t StartOf(const std::string& text) {
    EMEvent e;
    EXPECT_TRUE(ParseICalendarEvent(text.c_str(), &e)) << text;
    return e.startSec;
}

std::string FixedZone(const char* id, const char* offset) {
    return std::string("BEGIN:VTIMEZONE\r\nTZID:") + id +
           "\r\nBEGIN:STANDARD\r\nDTSTART:16010101T000000\r\nTZOFFSETFROM:" + offset +
           "\r\nTZOFFSETTO:" + offset + "\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
}

constexpr int64_t k0900 = 1799571600; // 2027-01-10T09:00:00Z

} // namespace

// Which zone reads a time, and what is read when none can: the text's
// VTIMEZONE first (the first of a TZID), else the database's zone of that
// name, else UTC.
TEST(EMICalendarRead, ZoneChoiceAndFallbacks) {
    const std::string berlin = "DTSTART;TZID=Europe/Berlin:20270110T090000";
    const std::string custom = "DTSTART;TZID=Custom:20270110T090000";
    const std::string monthly =
        "BEGIN:VTIMEZONE\r\nTZID:%s\r\nBEGIN:STANDARD\r\nDTSTART:16010101T000000\r\n"
        "RRULE:FREQ=MONTHLY;BYDAY=1SU\r\nTZOFFSETFROM:+0300\r\nTZOFFSETTO:+0300\r\n"
        "END:STANDARD\r\nEND:VTIMEZONE\r\n";
    auto named = [&](const char* id) {
        std::string z = monthly;
        z.replace(z.find("%s"), 2, id);
        return z;
    };
    // A zone of +03:00 that no database knows, its change at a time of day.
    auto timed = [](const char* id, const char* rule) {
        return std::string("BEGIN:VTIMEZONE\r\nTZID:") + id +
               "\r\nBEGIN:STANDARD\r\nDTSTART:16010101T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=10;"
               "BYDAY=-1SU;" +
               rule +
               "\r\nTZOFFSETFROM:+0300\r\nTZOFFSETTO:+0300\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
    };
    std::string noOffset = FixedZone("Custom", "+0300");
    noOffset.erase(noOffset.find("TZOFFSETTO"), 18);
    struct Case {
        const char* what;
        std::string text;
        int64_t start;
    } cases[] = {
        {"Windows name without its VTIMEZONE: UTC",
         ZoneText("", "DTSTART;TZID=W. Europe Standard Time:20270110T090000"), k0900},
        {"IANA name", ZoneText("", berlin), k0900 - 3600},
        {"its VTIMEZONE over the database", ZoneText(FixedZone("Europe/Berlin", "+0300"), berlin),
         k0900 - 3 * 3600},
        {"a rule of another form: the database", ZoneText(named("Europe/Berlin"), berlin),
         k0900 - 3600},
        {"a rule of another form, no such name: UTC", ZoneText(named("Custom"), custom), k0900},
        {"a part without TZOFFSETTO: UTC", ZoneText(noOffset, custom), k0900},
        {"the time of change in the rule",
         ZoneText(timed("Custom", "BYHOUR=2;BYMINUTE=0;BYSECOND=0"), custom), k0900 - 3 * 3600},
        {"its VTIMEZONE over the database's GMT",
         ZoneText(timed("GMT", "BYHOUR=2"), "DTSTART;TZID=GMT:20270110T090000"), k0900 - 3 * 3600},
        {"two times of change a day: the database",
         ZoneText(timed("Europe/Berlin", "BYHOUR=1,2"), berlin), k0900 - 3600},
        {"an hour of 24: the database", ZoneText(timed("Europe/Berlin", "BYHOUR=24"), berlin),
         k0900 - 3600},
        {"a minute of 60: the database", ZoneText(timed("Europe/Berlin", "BYMINUTE=60"), berlin),
         k0900 - 3600},
        {"a leap second: the database", ZoneText(timed("Europe/Berlin", "BYSECOND=60"), berlin),
         k0900 - 3600},
        {"a signed hour: the database", ZoneText(timed("Europe/Berlin", "BYHOUR=-1"), berlin),
         k0900 - 3600},
        {"an hour given twice: the database",
         ZoneText(timed("Europe/Berlin", "BYHOUR=2;BYHOUR=2"), berlin), k0900 - 3600},
        {"an empty hour, no such name: UTC", ZoneText(timed("Custom", "BYHOUR="), custom), k0900},
        {"the first VTIMEZONE of a TZID",
         ZoneText(FixedZone("Custom", "+0300") + FixedZone("Custom", "+0500"), custom),
         k0900 - 3 * 3600},
        {"an unreadable first VTIMEZONE decides",
         ZoneText(named("Custom") + FixedZone("Custom", "+0500"), custom), k0900},
        {"another TZID's VTIMEZONE", ZoneText(FixedZone("Other", "+0500"), custom), k0900},
        {"offsets west and with seconds", ZoneText(FixedZone("Custom", "-093015"), custom),
         k0900 + 9 * 3600 + 1815},
        {"an offset of 24 hours is none", ZoneText(FixedZone("Custom", "+2400"), custom), k0900},
        {"Z wins over a TZID", ZoneText("", "DTSTART;TZID=Europe/Berlin:20270110T090000Z"), k0900},
        {"a date stays midnight UTC",
         ZoneText("", "DTSTART;TZID=Europe/Berlin;VALUE=DATE:20270110"), k0900 - 9 * 3600},
        {"parameter names in any case", ZoneText("", "DTSTART;tzid=Europe/Berlin:20270110T090000"),
         k0900 - 3600},
        {"an RDATE period begins at its start",
         ZoneText("BEGIN:VTIMEZONE\r\nTZID:Custom\r\nBEGIN:STANDARD\r\nDTSTART:20260601T000000\r\n"
                  "TZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\nBEGIN:DAYLIGHT\r\n"
                  "DTSTART:20260101T000000\r\nRDATE;VALUE=PERIOD:20270110T085959/PT1H\r\n"
                  "TZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n",
                  "DTSTART;TZID=Custom:20270110T103000"),
         k0900 + 5400 - 2 * 3600},
        {"a quoted TZID with a colon",
         ZoneText(FixedZone("(UTC+01:00) Amsterdam, Berlin", "+0100"),
                  "DTSTART;TZID=\"(UTC+01:00) Amsterdam, Berlin\":20270110T090000"),
         k0900 - 3600},
        // Before the zone's first change: the offset that change leaves.
        {"before the first change",
         ZoneText("BEGIN:VTIMEZONE\r\nTZID:Custom\r\nBEGIN:STANDARD\r\nDTSTART:20300101T000000\r\n"
                  "TZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n",
                  custom),
         k0900 - 2 * 3600},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StartOf(c.text), c.start) << c.what;

    // DTSTAMP, which the version check compares, is read as UTC as before.
    EMEvent e;
    ASSERT_TRUE(ParseICalendarEvent(
        ZoneText("", berlin + "\r\nDTSTAMP;TZID=Europe/Berlin:20270110T090000").c_str(), &e));
    EXPECT_EQ(e.stampSec, k0900);
}

// Zones built to cost: the reading stays within a few milliseconds of CPU
// and gives the zone's time, or falls back when the rules ask for more
// work than a zone needs.
TEST(EMICalendarRead, HostileZonesCostLittle) {
    const std::string outlook = kWEurope;
    std::string manyRdates =
        "BEGIN:VTIMEZONE\r\nTZID:Z\r\nBEGIN:STANDARD\r\n"
        "DTSTART:20301025T030000\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\n";
    for (int y = 2030; y < 7030; y++)
        manyRdates += "RDATE:" + std::to_string(y) + "1025T030000\r\n";
    manyRdates += "END:STANDARD\r\nBEGIN:DAYLIGHT\r\nDTSTART:20300325T020000\r\n"
                  "TZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nRDATE:";
    for (int y = 2030; y < 5030; y++)
        manyRdates += (y > 2030 ? "," : "") + std::to_string(y) + "0325T020000";
    manyRdates += "\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n";
    std::string counted = "BEGIN:VTIMEZONE\r\nTZID:Z\r\nBEGIN:DAYLIGHT\r\n"
                          "DTSTART:16010101T020000\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\n"
                          "RRULE:FREQ=YEARLY;COUNT=999999999;BYDAY=-1SU;BYMONTH=3\r\n"
                          "END:DAYLIGHT\r\nEND:VTIMEZONE\r\n";
    std::string never = "BEGIN:VTIMEZONE\r\nTZID:Z\r\nBEGIN:DAYLIGHT\r\n"
                        "DTSTART:00010101T020000\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\n"
                        "RRULE:FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=30\r\n"
                        "END:DAYLIGHT\r\nEND:VTIMEZONE\r\n";
    std::string daily = "BEGIN:VTIMEZONE\r\nTZID:Z\r\nBEGIN:DAYLIGHT\r\n"
                        "DTSTART:16010101T020000\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\n"
                        "RRULE:FREQ=YEARLY;BYMONTH=1,2,3,4,5,6,7,8,9,10,11,12;"
                        "BYDAY=SU,MO,TU,WE,TH,FR,SA\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n";
    std::string manyParts = "BEGIN:VTIMEZONE\r\nTZID:Z\r\n";
    for (int i = 0; i < 5000; i++)
        manyParts += "BEGIN:STANDARD\r\nDTSTART:16010101T030000\r\nTZOFFSETFROM:+0200\r\n"
                     "TZOFFSETTO:+0100\r\nRRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=10\r\n"
                     "END:STANDARD\r\n";
    manyParts += "END:VTIMEZONE\r\n";
    std::string costlyOthers;
    for (int i = 0; i < 64; i++) {
        std::string z = never; // the TZID after the part that costs
        z.erase(z.find("TZID:Z\r\n"), 8);
        z.insert(z.find("END:VTIMEZONE"), "TZID:O" + std::to_string(i) + "\r\n");
        costlyOthers += z;
    }
    std::string manyZones;
    for (int i = 0; i < 2000; i++)
        manyZones += FixedZone(("Z" + std::to_string(i)).c_str(), "+0300");
    std::string deep = "BEGIN:VCALENDAR\r\n" + outlook +
                       "BEGIN:VEVENT\r\nUID:d-1\r\nSUMMARY:Deep\r\n"
                       "DTSTART;TZID=W. Europe Standard Time:20270715T000000\r\n";
    for (int i = 0; i < 200000; i++)
        deep += "BEGIN:X\r\n";
    // Zones that a reader of one would read past its end into the next and
    // on to the text's: each left open, or closed by the calendar's
    // reading of its parts but not by a count of BEGINs and ENDs.
    const std::string line =
        "X-FILLER:0123456789012345678901234567890123456789012345678901234567\r\n";
    std::string filler, someFiller;
    for (int i = 0; i < 100000; i++)
        filler += line;
    for (int i = 0; i < 100000 / 32; i++)
        someFiller += line;
    std::string event = "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:o-1\r\nSUMMARY:Open\r\n"
                        "DTSTART;TZID=Z:20270715T000000\r\nDTEND;TZID=Z:20270715T010000\r\n"
                        "END:VEVENT\r\n";
    std::string leftOpen = event;
    for (int i = 0; i < 64; i++)
        leftOpen += "BEGIN:VTIMEZONE\r\n";
    leftOpen += filler;
    std::string outOfOrder = event;
    for (int i = 0; i < 64; i++)
        outOfOrder +=
            "BEGIN:VTIMEZONE\r\nBEGIN:A\r\nBEGIN:B\r\nEND:A\r\nEND:VTIMEZONE\r\n" + someFiller;

    const int64_t summer9999 = 253387612800; // 9999-07-15T00:00:00Z
    struct Case {
        const char* what;
        std::string text;
        int64_t start;
    } cases[] = {
        {"8,000 RDATEs", ZoneText(manyRdates, "DTSTART;TZID=Z:40000715T120000"),
         64077566400 - 2 * 3600},
        {"Outlook's rules in the year 9999",
         ZoneText(outlook, "DTSTART;TZID=W. Europe Standard Time:99990715T000000"),
         summer9999 - 2 * 3600},
        {"a count that never ends", ZoneText(counted, "DTSTART;TZID=Z:99990715T000000"),
         summer9999 - 2 * 3600},
        {"a rule that never falls, looked for back to year 1",
         ZoneText(never, "DTSTART;TZID=Z:99990715T000000"), summer9999 - 2 * 3600},
        {"a daylight part that begins every day", ZoneText(daily, "DTSTART;TZID=Z:20270715T000000"),
         1815609600 - 2 * 3600},
        {"5,000 parts", ZoneText(manyParts, "DTSTART;TZID=Z:20270715T000000"), 1815609600},
        {"64 costly zones of other names", ZoneText(costlyOthers, "DTSTART;TZID=Z:20270715T000000"),
         1815609600},
        {"2,000 zones, the one named past those kept",
         ZoneText(manyZones, "DTSTART;TZID=Z1999:20270715T000000"), 1815609600},
        {"200,000 nested components", deep, 1815609600 - 2 * 3600},
        {"64 zones left open before 7 MB", leftOpen, 1815609600},
        {"64 zones whose parts close out of order", outOfOrder, 1815609600},
    };
    for (const Case& c : cases) {
        double before = ztest::ThreadCpuMs();
        EMEvent e;
        bool ok = ParseICalendarEvent(c.text.c_str(), &e);
        double ms = ztest::ThreadCpuMs() - before;
        EXPECT_TRUE(ok) << c.what;
        EXPECT_EQ(e.startSec, c.start) << c.what;
        // The text's own reading is most of it; the zones add little.
        EXPECT_LT(ms, 250.0) << c.what;
        printf("[ cost     ] %-52s %7.2f ms CPU, %zu bytes\n", c.what, ms, c.text.size());
    }
}
