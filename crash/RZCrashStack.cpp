// Stack walk and module names for the report; safe on the crash path.
#include "RZCrashOs.h"
#include "RZCrashText.h"
#include "ZSysMemory.h"

namespace {

bool Plausible(uint64_t stackAddress) {
    return stackAddress >= 0x10000 && stackAddress % 8 == 0;
}

bool ReadWord(uint64_t at, uint64_t* out) {
    return ZSysReadMemory(out, reinterpret_cast<const void*>(at), sizeof *out);
}

bool InCode(uint64_t address) {
    RZCrashMapping m;
    return RZCrashOsFindMapping(address, &m) && m.executable;
}

// Length of an indirect call (FF /2, with an optional REX prefix) starting
// at code[0], or 0 when the bytes are no such call.
int32_t IndirectCallLength(const uint8_t* code, int32_t available) {
    int32_t at = (code[0] & 0xF0) == 0x40 ? 1 : 0;
    if (at + 2 > available || code[at] != 0xFF) return 0;
    uint8_t modrm = code[at + 1];
    if ((modrm & 0x38) != 0x10) return 0;
    int32_t mod = modrm >> 6, rm = modrm & 7, length = at + 2;
    if (mod == 3) return length;
    if (rm == 4) ++length; // SIB byte
    if (mod == 1) return length + 1;
    if (mod == 2 || (mod == 0 && rm == 5)) return length + 4;
    // mod 0 with a SIB base of 5 carries a 32-bit displacement too.
    if (mod == 0 && rm == 4 && length <= available && (code[at + 2] & 7) == 5) return length + 4;
    return length;
}

// Whether a call instruction ends just before the address.
bool FollowsCall(uint64_t address) {
    uint8_t code[8];
    if (address < sizeof code ||
        !ZSysReadMemory(code, reinterpret_cast<const void*>(address - 8), sizeof code))
        return false;
    if (code[3] == 0xE8) return true; // call rel32: 5 bytes
    for (int32_t start = 0; start <= 6; ++start)
        if (IndirectCallLength(code + start, 8 - start) == 8 - start) return true;
    return false;
}

// Frame 0 may belong to a function that built no frame record: a call into
// memory without code, or a leaf function (which needs no frame). Either way
// its return address is still on top of the stack.
bool NoFrameRecord(uint64_t ip, uint64_t sp) {
    if (!ZSysMemoryReadable(reinterpret_cast<const void*>(ip), 1) || !InCode(ip)) return true;
    uint64_t top;
    return Plausible(sp) && ReadWord(sp, &top) && InCode(top) && FollowsCall(top);
}

} // namespace

int32_t RZCrash::WalkStack(const RZCrashContext* context, void** frames, int32_t max) {
    if (!context || !frames || max <= 0) return 0;
    if (max > kRZCrashMaxFrames) max = kRZCrashMaxFrames;
    RZCrashContext& c = gRZCrash.contextCopy;
    c = *context;
    uint64_t ip = c.rip, sp = c.rsp, fp = c.rbp, lastFp = 0;
    int32_t n = 0;
    while (ip != 0 && n < max) {
        frames[n++] = reinterpret_cast<void*>(ip);
        if (n == 1 && NoFrameRecord(ip, sp)) {
            if (!Plausible(sp) || !ReadWord(sp, &ip)) break;
            sp += 8;
            continue;
        }
        // The frame record (saved frame pointer, return address) lies above
        // the stack pointer and above the previous record.
        uint64_t record[2];
        if (!Plausible(fp) || fp < sp || fp <= lastFp ||
            !ZSysReadMemory(record, reinterpret_cast<const void*>(fp), sizeof record))
            break;
        lastFp = fp;
        sp = fp + 16;
        fp = record[0];
        ip = record[1];
    }
    return n;
}

bool RZCrash::IsReadable(const void* address, size_t length) {
    return ZSysMemoryReadable(address, length);
}

void RZCrash::ModuleOf(uint64_t address, char* name, size_t nameSize, uint64_t* offset) {
    RZCrashMapping m;
    int32_t size = nameSize > 0x7fffffff ? 0x7fffffff : int32_t(nameSize);
    if (RZCrashOsFindMapping(address, &m) && m.module) {
        RZCrashCopyText(name, size, m.name);
        if (offset) *offset = address - m.loadBias;
        return;
    }
    RZCrashCopyText(name, size, "<unknown>");
    if (offset) *offset = 0;
}
