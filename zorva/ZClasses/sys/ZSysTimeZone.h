// Where the platform keeps its time zones.
#pragma once

// The folder of the zone database: one TZif file per IANA name, at
// "<folder>/Europe/Berlin".
const char* ZSysZoneFolder();
// The TZ variable, which names the user's zone when set (empty means UTC);
// null when it is not set.
const char* ZSysZoneVariable();
// The TZif file of the user's zone when TZ is not set.
const char* ZSysLocalZoneFile();
