// Readers of the table segments both decoders share: DQT, DHT and the
// restart interval.
#pragma once

#include "ZJpegTables.h"

#include <cstdint>

class ZJpegFile;
class ZBytes;

// Every DQT segment in file order; a later table replaces an earlier one of
// the same number. False on a table number above 3 or a table that does not
// fit its segment.
bool ZJpegReadQuantTables(const ZJpegFile& file, ZJpegQuantTables* tables);
// Reads the tables of one DQT payload into `tables`.
bool ZJpegReadQuantSegment(const ZBytes& payload, ZJpegQuantTables* tables);

// One table of a DHT payload.
struct ZJpegDhtTable {
    uint8_t tableClass; // 0 DC, anything else AC
    uint8_t id;
    const uint8_t* counts; // 16
    const uint8_t* symbols;
    int32_t symbolCount;
};

// Walks the tables of a DHT payload: 1 with the next table in `out`, 0 when
// none is left, -1 on a malformed table (Th above 3, more than 256 symbols,
// symbols past the payload). Payloads of fewer than 17 bytes hold none; a
// further table is read only when at least 17 bytes remain.
int32_t ZJpegNextDhtTable(const ZBytes& payload, int32_t* position, ZJpegDhtTable* out);

// The big-endian value of a DRI payload of at least 2 bytes, else 0.
int32_t ZJpegRestartInterval(const ZBytes& payload);
