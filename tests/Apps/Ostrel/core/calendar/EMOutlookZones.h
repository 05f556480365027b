#pragma once

// The zone Outlook and Exchange write for Berlin ("W. Europe Standard Time").
inline constexpr char kWEurope[] = "BEGIN:VTIMEZONE\r\n"
                                   "TZID:W. Europe Standard Time\r\n"
                                   "BEGIN:STANDARD\r\n"
                                   "DTSTART:16010101T030000\r\n"
                                   "TZOFFSETFROM:+0200\r\n"
                                   "TZOFFSETTO:+0100\r\n"
                                   "RRULE:FREQ=YEARLY;INTERVAL=1;BYDAY=-1SU;BYMONTH=10\r\n"
                                   "END:STANDARD\r\n"
                                   "BEGIN:DAYLIGHT\r\n"
                                   "DTSTART:16010101T020000\r\n"
                                   "TZOFFSETFROM:+0100\r\n"
                                   "TZOFFSETTO:+0200\r\n"
                                   "RRULE:FREQ=YEARLY;INTERVAL=1;BYDAY=-1SU;BYMONTH=3\r\n"
                                   "END:DAYLIGHT\r\n"
                                   "END:VTIMEZONE\r\n";
