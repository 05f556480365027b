// Zones from the system's database, from POSIX rules and as the user's
// own, against Python's zoneinfo reading the same files and rules, and
// against the C library's local time for the TZ variable.
#include "ZTimeZone.h"

#include "ZFile.h"
#include "ZTime.h"

#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Zones with half-hour and 45-minute offsets, negative daylight time
// (Dublin), southern summers (Sydney, Sao Paulo's former rules, which
// began at midnight), daylight time paused for Ramadan (Casablanca), a
// two-hour change (Troll) and +14 (Kiritimati).
const char* const kZones[] = {
    "Europe/Berlin",     "America/New_York", "Australia/Sydney",    "America/Sao_Paulo",
    "Asia/Kolkata",      "Pacific/Chatham",  "Australia/Lord_Howe", "Europe/Dublin",
    "Africa/Casablanca", "America/St_Johns", "Pacific/Kiritimati",  "Antarctica/Troll",
};

constexpr int64_t kDay = 86400;

int64_t Unix(int64_t year, int32_t month, int32_t day) {
    return ZTime::DaysFromCivil(year, month, day) * kDay;
}

// The instant of the change between two instants of different offsets.
int64_t ChangeBetween(const ZTimeZone& zone, int64_t lo, int64_t hi) {
    int32_t before = zone.OffsetAt(lo);
    while (hi - lo > 1) {
        int64_t mid = lo + (hi - lo) / 2;
        (zone.OffsetAt(mid) == before ? lo : hi) = mid;
    }
    return hi;
}

// The questions put to a zone: its offset at instants across its table
// (1890 on) and past it, into its footer rule's years, and at each change
// of 2000-2040 and a second either side; and the instants that local times
// around those changes name, on both sides of the skipped or repeated
// hour.
struct Questions {
    std::string input; // "<zone> u|l <seconds>" lines for the reference
    std::vector<std::string> asked;
    std::vector<int64_t> ours;
};

void Ask(Questions& q, const std::string& name, const ZTimeZone& zone) {
    auto ask = [&](char kind, int64_t t) {
        std::string line = name + " " + kind + " " + std::to_string(t);
        q.input += line + "\n";
        q.asked.push_back(line);
        q.ours.push_back(kind == 'u' ? zone.OffsetAt(t) : zone.UtcFromLocal(t));
    };
    for (int64_t t = Unix(1890, 1, 1); t < Unix(2100, 1, 1); t += 97 * kDay + 3607)
        ask('u', t);
    int64_t previous = Unix(2000, 1, 1);
    for (int64_t t = previous + 9 * kDay; t < Unix(2040, 1, 1); previous = t, t += 9 * kDay) {
        int32_t before = zone.OffsetAt(previous), after = zone.OffsetAt(t);
        if (before == after) continue;
        int64_t change = ChangeBetween(zone, previous, t);
        for (int64_t d : {-1, 0, 1})
            ask('u', change + d);
        for (int32_t offset : {before, after})
            for (int64_t d : {-7200, -3601, -3600, -1800, -1, 0, 1, 1800, 3599, 3600, 5400, 7200})
                ask('l', change + offset + d);
    }
}

// Our answers against zoneinfo's (fold=0, as RFC 5545 reads local times),
// given the Python that defines zone(name); the first differences shown.
void ExpectAsZoneinfo(const Questions& q, const std::string& pythonZone) {
    int rc = 0;
    std::string ref =
        ztest::RunPython("import sys, io, datetime, zoneinfo\n"
                         "UTC = datetime.timezone.utc\n"
                         "EPOCH = datetime.datetime(1970, 1, 1)\n"
                         "zones = {}\n" +
                             pythonZone +
                             "for line in sys.stdin:\n"
                             "  name, kind, t = line.split()\n"
                             "  z = zones.get(name) or zones.setdefault(name, zone(name))\n"
                             "  t = int(t)\n"
                             "  if kind == 'u':\n"
                             "    d = datetime.datetime.fromtimestamp(t, UTC).astimezone(z)\n"
                             "    print(int(d.utcoffset().total_seconds()))\n"
                             "  else:\n"
                             "    d = (EPOCH + datetime.timedelta(seconds=t)).replace(tzinfo=z)\n"
                             "    print(int(d.timestamp()))\n",
                         q.input, &rc);
    ASSERT_EQ(rc, 0) << ref.substr(0, 2000);
    std::istringstream lines(ref);
    int shown = 0;
    size_t i = 0;
    for (int64_t want; lines >> want; i++) {
        ASSERT_LT(i, q.ours.size());
        if (q.ours[i] != want && shown++ < 10)
            ADD_FAILURE() << q.asked[i] << ": ours " << q.ours[i] << ", zoneinfo " << want;
    }
    EXPECT_EQ(i, q.ours.size());
    EXPECT_EQ(shown, 0) << "answers that differ";
}

std::string ReadBytes(const char* path) {
    ZBytes b = ZFile::ReadAll(path);
    return std::string(reinterpret_cast<const char*>(b.Data()), size_t(b.Size()));
}

// A TZif file of version 2 with no changes, only a footer rule.
std::string FooterOnly(const std::string& rule) {
    auto header = [](char version) {
        std::string h = "TZif";
        h += version;
        h += std::string(15, '\0');
        // isut, isstd, leap, time, type, char counts.
        const uint32_t counts[6] = {0, 0, 0, 0, 1, 4};
        for (uint32_t c : counts)
            for (int shift = 24; shift >= 0; shift -= 8)
                h += char((c >> shift) & 0xff);
        return h;
    };
    std::string block = std::string("\0\0\0\0\0\0", 6) + std::string("UTC\0", 4);
    return header('2') + block + header('2') + block + "\n" + rule + "\n";
}

} // namespace

TEST(ZTimeZone, DatabaseZonesAgreeWithZoneinfo) {
    Questions q;
    std::vector<std::unique_ptr<ZTimeZone>> held;
    for (const char* name : kZones) {
        held.push_back(std::make_unique<ZTimeZone>());
        ASSERT_TRUE(held.back()->LoadNamed(name, int32_t(strlen(name)))) << name;
        Ask(q, name, *held.back());
    }
    ExpectAsZoneinfo(q, "zone = zoneinfo.ZoneInfo\n");
    // Known points: Berlin in winter and summer, Sydney's summer in January.
    EXPECT_EQ(held[0]->OffsetAt(Unix(2027, 1, 10)), 3600);
    EXPECT_EQ(held[0]->OffsetAt(Unix(2027, 7, 10)), 7200);
    EXPECT_EQ(held[2]->OffsetAt(Unix(2027, 1, 10)), 39600);
}

// Rules written the ways the footer and TZ write them: month-week-day,
// Julian days without 29 February, negative and 25-hour times, quoted
// names, negative daylight time, and daylight time all year. (Zero-based
// days, which zoneinfo counts from the day before the year, are checked
// against the C library below.)
TEST(ZTimeZone, FooterRulesAgreeWithZoneinfo) {
    const char* const rules[] = {
        "EST5EDT,M3.2.0,M11.1.0",
        "CET-1CEST,M3.5.0,M10.5.0/3",
        "AEST-10AEDT,M10.1.0,M4.1.0/3",
        "<-03>3<-02>,M3.5.0/-2,M10.5.0/-1",
        "IST-1GMT0,M10.5.0,M3.5.0/1",
        "EST5EDT,0/0,J365/25",
        "<+0330>-3:30<+0430>,J79/24,J263/24",
        "XXX3YYY,J60/2,J300/2",
        "NZST-12NZDT,M9.5.0,M4.1.0/3",
        "<+1245>-12:45<+1345>,M9.5.0/2:45,M4.1.0/3:45",
        "<-01>1<+00>,M3.5.0/0,M10.5.0/1",
        "PST8PDT7:30,M3.2.0/2:30:15,M11.1.0/99",
        "PST8PDT,M3.2.0/-25,M11.1.0/26",
        "<+14>-14",
        "HST10",
    };
    Questions q;
    std::vector<std::unique_ptr<ZTimeZone>> held;
    std::string table = "files = {\n";
    int index = 0;
    for (const char* rule : rules) {
        std::string file = FooterOnly(rule);
        held.push_back(std::make_unique<ZTimeZone>());
        ASSERT_TRUE(held.back()->ReadTzif(reinterpret_cast<const uint8_t*>(file.data()),
                                          int64_t(file.size())))
            << rule;
        std::string name = "r" + std::to_string(index++);
        Ask(q, name, *held.back());
        table += "  '" + name + "': bytes.fromhex('" +
                 ztest::ToHex(reinterpret_cast<const uint8_t*>(file.data()), file.size()) + "'),\n";
        // The rule read alone gives the same zone.
        ZTimeZone alone;
        ASSERT_TRUE(alone.ReadRule(rule, int32_t(strlen(rule)))) << rule;
        for (int64_t t = Unix(2020, 1, 1); t < Unix(2022, 1, 1); t += 3 * 3600 + 17)
            ASSERT_EQ(alone.OffsetAt(t), held.back()->OffsetAt(t)) << rule << " " << t;
    }
    table += "}\n";
    ExpectAsZoneinfo(
        q, table + "def zone(n): return zoneinfo.ZoneInfo.from_file(io.BytesIO(files[n]))\n");
}

// The local times that occur twice or never at the changes of Berlin, New
// York and Sydney, as RFC 5545 reads them.
TEST(ZTimeZone, TimesAtChangesReadAsRfc5545Says) {
    struct Case {
        const char* zone;
        int64_t local;
        int64_t utc;
    } cases[] = {
        // 2027-03-28 02:30 does not occur in Berlin: read at +01:00.
        {"Europe/Berlin", Unix(2027, 3, 28) + 9000, Unix(2027, 3, 28) + 5400},
        // 2027-10-31 02:30 occurs twice: the first, at +02:00.
        {"Europe/Berlin", Unix(2027, 10, 31) + 9000, Unix(2027, 10, 31) + 1800},
        {"America/New_York", Unix(2027, 3, 14) + 9000, Unix(2027, 3, 14) + 9000 + 5 * 3600},
        {"America/New_York", Unix(2027, 11, 7) + 5400, Unix(2027, 11, 7) + 5400 + 4 * 3600},
        // Sydney leaves daylight time on 2027-04-04 at 03:00, starts it on
        // 2027-10-03 at 02:00.
        {"Australia/Sydney", Unix(2027, 4, 4) + 9000, Unix(2027, 4, 4) + 9000 - 11 * 3600},
        {"Australia/Sydney", Unix(2027, 10, 3) + 9000, Unix(2027, 10, 3) + 9000 - 10 * 3600},
    };
    for (const Case& c : cases) {
        ZTimeZone zone;
        ASSERT_TRUE(zone.LoadNamed(c.zone, int32_t(strlen(c.zone))));
        EXPECT_EQ(zone.UtcFromLocal(c.local), c.utc) << c.zone << " " << c.local;
    }
}

// The user's zone as TZ gives it, against the C library's reading of the
// same variable in Python's naive local times.
TEST(ZTimeZone, LocalZoneFollowsTz) {
    const char* const settings[] = {
        "Europe/Berlin",
        ":America/New_York",
        ":/usr/share/zoneinfo/Australia/Sydney",
        "/usr/share/zoneinfo/America/Sao_Paulo",
        "CET-1CEST,M3.5.0,M10.5.0/3",
        "ZZZ-2YYY,59/2,300",
        "<-03>3",
        "",
        nullptr, // the system's own zone file
    };
    std::string input, ours;
    for (const char* tz : settings) {
        input += std::string("TZ ") + (tz ? tz : "(unset)") + "\n";
        ztest::ScopedEnv env("TZ", tz);
        ZTimeZone zone;
        zone.LoadLocal();
        for (int64_t t = Unix(2015, 1, 1); t < Unix(2030, 1, 1); t += 7 * kDay + 3 * 3600 + 7) {
            input += std::to_string(t) + "\n";
            ours += std::string(tz ? tz : "(unset)") + " " + std::to_string(t) + " " +
                    std::to_string(zone.UtcFromLocal(t)) + "\n";
        }
    }
    int rc = 0;
    std::string ref = ztest::RunPython(
        "import sys, os, time, datetime\n"
        "EPOCH = datetime.datetime(1970, 1, 1)\n"
        "for line in sys.stdin:\n"
        "  if line.startswith('TZ '):\n"
        "    tz = line[3:-1]\n"
        "    if tz == '(unset)': os.environ.pop('TZ', None)\n"
        "    else: os.environ['TZ'] = tz\n"
        "    time.tzset()\n"
        "    continue\n"
        "  t = int(line)\n"
        "  print(tz, t, int((EPOCH + datetime.timedelta(seconds=t)).timestamp()))\n",
        input, &rc);
    ASSERT_EQ(rc, 0) << ref;
    EXPECT_EQ(ours, ref);
}

TEST(ZTimeZone, RefusesWhatIsNoZone) {
    ZTimeZone zone;
    ASSERT_TRUE(zone.LoadNamed("Asia/Tokyo", 10));
    for (const char* name :
         {"", "../../../etc/localtime", "/etc/localtime", "Europe//Berlin", "Europe/./Berlin",
          "Europe/../Europe/Berlin", "Europe/", "Europe", "W. Europe Standard Time",
          "Europe/Berlin\n", "Mars/Olympus_Mons", "zone.tab"}) {
        EXPECT_FALSE(zone.LoadNamed(name, int32_t(strlen(name)))) << name;
        EXPECT_EQ(zone.OffsetAt(Unix(2027, 7, 1)), 0) << name; // left UTC
        EXPECT_EQ(zone.UtcFromLocal(12345), 12345);
    }
    std::string longName(300, 'a');
    EXPECT_FALSE(zone.LoadNamed(longName.c_str(), int32_t(longName.size())));
    EXPECT_FALSE(zone.LoadNamed("Europe/Berlin", 6)); // "Europe" of it
    EXPECT_FALSE(zone.LoadNamed(nullptr, 3));

    for (const char* rule : {"", "EST", "EST5EDT,M3.2.0", "EST5EDT,M13.1.0,M11.1.0",
                             "EST5EDT,M3.6.0,M11.1.0", "EST5EDT,J0,J365", "EST5EDT,366,1", "<EST5",
                             "EST25", "EST5EDT,M3.2.0/168,M11.1.0", "EST5EDT,M3.2.0,"}) {
        if (!*rule) continue;
        ZTimeZone r;
        // "EST" alone is a zone at UTC, as zoneinfo reads it.
        bool ok = r.ReadRule(rule, int32_t(strlen(rule)));
        EXPECT_EQ(ok, std::string(rule) == "EST") << rule;
    }
    // Times of day run to 167 hours either way.
    const char* far = "EST5EDT,M3.2.0/167,M11.1.0/-167:59:59";
    EXPECT_TRUE(zone.ReadRule(far, int32_t(strlen(far))));

    // Every cut of a real file is refused; the whole file is read.
    std::string berlin = ReadBytes("/usr/share/zoneinfo/Europe/Berlin");
    ASSERT_GT(berlin.size(), 100u);
    const auto* bytes = reinterpret_cast<const uint8_t*>(berlin.data());
    for (size_t n = 0; n < berlin.size(); n++)
        ASSERT_FALSE(zone.ReadTzif(bytes, int64_t(n))) << n;
    EXPECT_TRUE(zone.ReadTzif(bytes, int64_t(berlin.size())));
    // An offset of a day or more, or a change naming a missing type.
    std::string file = FooterOnly("");
    auto patchOffset = [&](std::string f, uint32_t offset) {
        size_t at = 44 + 6 + 4 + 44;
        for (int i = 0; i < 4; i++)
            f[at + size_t(i)] = char(offset >> (24 - 8 * i));
        return f;
    };
    for (uint32_t offset : {86400u, uint32_t(-86400)}) {
        std::string f = patchOffset(file, offset);
        EXPECT_FALSE(zone.ReadTzif(reinterpret_cast<const uint8_t*>(f.data()), int64_t(f.size())));
    }
    std::string ok = patchOffset(file, 86399);
    EXPECT_TRUE(zone.ReadTzif(reinterpret_cast<const uint8_t*>(ok.data()), int64_t(ok.size())));
    EXPECT_EQ(zone.OffsetAt(0), 86399);
}

TEST(ZTimeZone, TablesBuiltInOrder) {
    ZTimeZone zone;
    zone.StartTable(3600);
    EXPECT_TRUE(zone.AddChange(1000, 7200));
    EXPECT_TRUE(zone.AddChange(1000, 3600)); // same instant: the later holds
    EXPECT_FALSE(zone.AddChange(999, 0));
    EXPECT_FALSE(zone.AddChange(5000, 86400));
    EXPECT_TRUE(zone.AddChange(5000, -3600));
    EXPECT_EQ(zone.OffsetAt(999), 3600);
    EXPECT_EQ(zone.OffsetAt(1000), 3600);
    EXPECT_EQ(zone.OffsetAt(4999), 3600);
    EXPECT_EQ(zone.OffsetAt(5000), -3600);
    EXPECT_EQ(zone.OffsetAt(INT64_MAX), -3600);
    EXPECT_EQ(zone.UtcFromLocal(INT64_MAX), (int64_t(1) << 50) + 3600);
    EXPECT_EQ(zone.UtcFromLocal(INT64_MIN), -(int64_t(1) << 50) - 3600);
    zone.Clear();
    EXPECT_EQ(zone.OffsetAt(5000), 0);
}
