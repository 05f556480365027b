// Test seam: forgets the key-log decision, so the next use reads
// "SSLKEYLOGFILE" again. Product code never calls it.
#pragma once

void ZTlsKeyLogForgetDecision();
