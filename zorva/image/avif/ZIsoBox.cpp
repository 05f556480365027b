/*
 * Walks the boxes of a byte range by their size fields. Init clamps the range to the data, and
 * Next hands the current position to ZIsoReadBoxHeader and jumps to the end offset it reports.
 * Contents are not entered; a nested range needs a reader of its own.
 */
#include "ZIsoBox.h"

#include "ZImageEndian.h"

#include <cstring>

bool ZIsoReadBoxHeader(const uint8_t* data, int64_t position, int64_t end, ZIsoBox* box) {
    if (!data || position < 0 || end - position < 8) return false;
    const uint8_t* p = data + position;
    int64_t remaining = end - position;
    uint64_t size = ZImageBe32(p);
    int64_t header = 8;
    if (size == 1) {
        if (remaining < 16) return false;
        size = ZImageBe64(p + 8);
        header = 16;
    } else if (size == 0) {
        size = uint64_t(remaining);
    }
    // Compared unsigned before the cast to int64_t, so a 64-bit size of 2^63 or more is refused
    // instead of turning negative.
    if (size < uint64_t(header) || size > uint64_t(remaining)) return false;
    memcpy(box->type, p + 4, 4);
    box->type[4] = 0;
    box->headerSize = header;
    box->totalSize = int64_t(size);
    box->payloadOffset = position + header;
    box->payloadSize = int64_t(size) - header;
    box->endOffset = position + int64_t(size);
    return true;
}

void ZIsoBoxReader::Init(const uint8_t* bytes, int64_t byteLength, int64_t start, int64_t stop) {
    data = bytes;
    length = bytes && byteLength > 0 ? byteLength : 0;
    position = start < 0 ? 0 : start;
    end = stop < 0 || stop > length ? length : stop;
}

bool ZIsoBoxReader::Next(ZIsoBox* box) {
    if (position >= end || !ZIsoReadBoxHeader(data, position, end, box)) {
        // Moving to the end makes later calls return false as well.
        position = end;
        return false;
    }
    if (box->endOffset <= position) {
        position = end;
        return false;
    }
    position = box->endOffset;
    return true;
}
