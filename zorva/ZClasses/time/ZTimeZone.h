// A time zone: its offset from UTC at any instant, and the instant a local
// wall-clock time names. Filled from the system's zone database (TZif
// files, whose footer rule covers the times past their table), from a
// POSIX TZ rule, or from a table of changes its owner builds. A new zone,
// and one whose filling failed, is UTC. One thread at a time.
#pragma once

#include <cstdint>

#include "ZArray.h"
#include "ZZoneRule.h"

class ZTimeZone {
public:
    // Offsets stay within a day of UTC, as in every zone there is.
    static constexpr int32_t kMaxOffset = 86399;

    ZTimeZone() = default;
    ~ZTimeZone();
    ZTimeZone(const ZTimeZone&) = delete;
    ZTimeZone& operator=(const ZTimeZone&) = delete;

    // Back to UTC.
    void Clear();

    // The zone the database holds under an IANA name ("America/New_York").
    // False, zone UTC, when the database has no such file or it is not
    // TZif, and for text that is no name: empty, over 255 bytes, starting
    // with "/", with an empty, "." or ".." part, or with a byte other than
    // an ASCII letter, a digit or one of "._+-/".
    bool LoadNamed(const char* name, int32_t length);
    // The user's zone, found as the C library finds it: TZ names a TZif
    // file (":/path", "/path", a database name, with or without ":") or
    // gives a POSIX rule, an empty TZ is UTC, and without TZ the system's
    // local zone file holds it. UTC when none of them reads.
    void LoadLocal();
    // TZif bytes of any version: the 64-bit table and the footer rule of
    // version 2 and later, else the 32-bit table. Leap-second records are
    // passed over. False, zone UTC, for bytes that are not such a file.
    bool ReadTzif(const uint8_t* data, int64_t size);
    // A POSIX TZ rule for every instant (ZZoneRule::Parse).
    bool ReadRule(const char* text, int32_t length);

    // A table built in time order: the offset before the first change,
    // then each change with the offset in force from it on. AddChange is
    // false, nothing added, for an offset beyond kMaxOffset, a change
    // before the previous one, or no memory.
    void StartTable(int32_t before);
    bool AddChange(int64_t utc, int32_t offset);

    // The offset east of UTC, in seconds, at a Unix time.
    int32_t OffsetAt(int64_t utc) const;
    // The Unix time of a local wall-clock time (its fields counted as if
    // they were UTC). A time that occurs twice is its first occurrence; a
    // time that a change skipped is read with the offset before the change
    // (RFC 5545, and Python's fold=0).
    int64_t UtcFromLocal(int64_t local) const;

private:
    struct Change {
        int64_t at;
        int32_t offset;
        int32_t unused;
    };

    bool LoadFile(const char* path);

    ZArray m_changes{};     // Change, in time order
    int32_t m_before = 0;   // before the first change
    bool m_hasRule = false; // m_rule holds after the last change
    ZZoneRule m_rule;
};
