/*
 * Turns a decode status into a fixed lower-case text; a value outside the four cases reads as
 * "malformed".
 */
#include "ZDecodeStatus.h"

const char* ZDecodeStatusName(ZDecodeStatus status) {
    switch (status) {
    case ZDecodeStatus::Done:
        return "done";
    case ZDecodeStatus::Malformed:
        return "malformed";
    case ZDecodeStatus::TooLarge:
        return "too large";
    case ZDecodeStatus::OutOfMemory:
        return "out of memory";
    }
    return "malformed";
}
