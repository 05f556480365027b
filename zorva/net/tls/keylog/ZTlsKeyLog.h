// ZTlsKeyLog: the secrets of every handshake, appended in the NSS key-log
// format to the file named by "SSLKEYLOGFILE", so that a capture can be
// decrypted. Off unless the variable is set and non-empty; decided once per
// process. The file is created private to the user (0600) and opened for
// append for each line, under a process-wide lock, so lines from several
// threads never interleave. A line that cannot be written is lost silently.
#pragma once

#include <cstdint>

namespace ZTlsKeyLog {

bool IsEnabled();
// "label <client random hex> <secret hex>\n"; true only when the whole
// line was written. False for a null argument, a length outside 1..64 or
// a line above 256 bytes.
bool Write(const char* label, const uint8_t clientRandom[32], const uint8_t* secret,
           int32_t length);

} // namespace ZTlsKeyLog
