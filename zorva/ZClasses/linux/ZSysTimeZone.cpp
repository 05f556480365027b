/*
 * Supplies the places where time-zone settings are found: zoneinfo folder, TZ variable, local zone
 * file.
 */
#include "ZSysTimeZone.h"

#include "ZSysEnv.h"

const char* ZSysZoneFolder() {
    return "/usr/share/zoneinfo";
}

const char* ZSysZoneVariable() {
    return ZSysGetEnv("TZ");
}

const char* ZSysLocalZoneFile() {
    return "/etc/localtime";
}
