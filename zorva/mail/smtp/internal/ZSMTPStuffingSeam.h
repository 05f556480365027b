// Test seam: turns off the doubling of a dot at the start of a line in the
// SMTP client's DATA body, so a test can show what a stuffing regression
// does to a message end to end. On by default; nothing but tests calls it.
#pragma once

void ZSMTPSetDotStuffingForTest(bool on);
bool ZSMTPDotStuffingOn();
