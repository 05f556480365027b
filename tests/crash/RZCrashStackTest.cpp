// Stack walk, readability and module names, against stacks and mappings
// built by the test.
#include "CrashTestSupport.h"
#include "RZCrash.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

// Kept out of line so that there is a real call, and the result is an address directly after a
// call instruction in the test that uses it.
__attribute__((noinline)) uint64_t ReturnAddressHere() {
    return uint64_t(__builtin_return_address(0));
}

// The attribute and the empty asm statement keep this a function with a body of its own, which the
// tests can point into and look up by name.
__attribute__((noinline)) int MarkerFunction(int x) {
    asm volatile("" ::: "memory");
    return x + 1;
}

// One byte into the function: inside executable code, but not directly after a call. It serves
// both as an instruction pointer and as a code address that can't pass for a return address.
uint64_t CodeAddress() {
    return uint64_t(&MarkerFunction) + 1;
}

// Two pages: the first readable, the second not.
struct Pages {
    char* base;
    Pages() {
        base = static_cast<char*>(
            mmap(nullptr, 8192, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        // Protecting the second page gives the tests an address that is mapped but faults when
        // read.
        mprotect(base + 4096, 4096, PROT_NONE);
    }
    ~Pages() { munmap(base, 8192); }
};

// A fake stack of frame records: slot i holds (next record, return address).
struct FakeStack {
    // Zeroed, so slots that no test fills look like the end of the chain. With this alignment, the
    // even slots used for records lie on 16-byte boundaries.
    alignas(16) uint64_t words[256] = {};
    uint64_t At(int i) const { return uint64_t(&words[i]); }
    void Record(int i, uint64_t next, uint64_t ret) {
        words[i] = next;
        words[i + 1] = ret;
    }
    RZCrashContext Context(uint64_t rip, int fpSlot) const {
        RZCrashContext c{};
        c.rip = rip;
        // The stack pointer is fixed at slot 0, so words[0] is the value on top of the stack
        // whichever slot the frame pointer starts from.
        c.rsp = At(0);
        c.rbp = At(fpSlot);
        return c;
    }
};

// max must not exceed 48, the size of the local array.
std::vector<uint64_t> Walk(const RZCrashContext& c, int32_t max = 48) {
    void* frames[48];
    int32_t n = RZCrash::WalkStack(&c, frames, max);
    std::vector<uint64_t> out;
    for (int32_t i = 0; i < n; ++i)
        out.push_back(uint64_t(frames[i]));
    return out;
}

TEST(RZCrashWalkStack, FollowsRecordsAndStopsAtTheFirstBadOne) {
    Pages pages;
    uint64_t ip = CodeAddress();
    struct Case {
        const char* what;
        uint64_t next; // what the second record points to
        bool continues;
    };
    // Declared before the cases because they hold addresses inside it. The loop resets its
    // contents in place, which keeps those addresses valid.
    FakeStack s;
    const Case cases[] = {
        {"rising and readable", s.At(20), true},
        {"not above the previous record", s.At(4), false},
        {"misaligned", s.At(20) + 4, false},
        {"below 0x10000", 0x8000, false},
        {"unreadable", uint64_t(pages.base + 4096), false},
    };
    for (const Case& c : cases) {
        s = FakeStack{};
        s.Record(4, s.At(10), 0x1111);
        s.Record(10, c.next, 0x2222);
        s.Record(20, 0, 0x3333);
        // The chain runs from slot 4 to slot 10 and then to the address under test. A bad link
        // ends the walk only after the record holding it has given its return address, so 0x2222
        // is expected in each case and 0x3333 only if the link is good.
        std::vector<uint64_t> expect = {ip, 0x1111, 0x2222};
        if (c.continues) expect.push_back(0x3333);
        EXPECT_EQ(expect, Walk(s.Context(ip, 4))) << c.what;
    }
}

TEST(RZCrashWalkStack, LimitsAndEmptyStarts) {
    FakeStack s;
    // Builds 99 linked records, more than the 48 frames asked for, so it is the limit and not the
    // chain that ends the walk.
    for (int i = 2; i < 200; i += 2)
        s.Record(i, s.At(i + 2), 0x1000 + uint64_t(i));
    uint64_t ip = CodeAddress();
    // The instruction pointer counts towards the limit: 48 entries are that address and 47 return
    // addresses.
    EXPECT_EQ(48u, Walk(s.Context(ip, 2)).size());
    EXPECT_EQ(3u, Walk(s.Context(ip, 2), 3).size());
    // With a zero instruction pointer nothing is reported, although the frame chain itself is
    // intact.
    EXPECT_TRUE(Walk(s.Context(0, 2)).empty());
    void* frames[4];
    EXPECT_EQ(0, RZCrash::WalkStack(nullptr, frames, 4));
}

TEST(RZCrashWalkStack, FrameWithoutRecordTakesTheReturnAddressOnTop) {
    Pages pages;
    FakeStack s;
    s.Record(4, 0, 0x4444);
    // A leaf function that built no record: a real return address on top.
    uint64_t ret = ReturnAddressHere();
    // The value on top is taken because a call instruction precedes the address it points to; the
    // walk then goes on with the record at slot 4.
    s.words[0] = ret;
    EXPECT_EQ((std::vector<uint64_t>{CodeAddress(), ret, 0x4444}),
              Walk(s.Context(CodeAddress(), 4)));
    // A call into memory without code: whatever is on top is the caller.
    s.words[0] = 0x5555;
    // This page is readable but not executable, so an instruction pointer in it means a jump to
    // something that isn't code.
    uint64_t data = uint64_t(pages.base);
    EXPECT_EQ((std::vector<uint64_t>{data, 0x5555, 0x4444}), Walk(s.Context(data, 4)));
    // A value on top that no call left there is not taken.
    s.words[0] = CodeAddress();
    // The value does point into code, but no call ends just before it, so it is treated as
    // ordinary data and skipped.
    EXPECT_EQ((std::vector<uint64_t>{CodeAddress(), 0x4444}), Walk(s.Context(CodeAddress(), 4)));
}

// The kernel checks the range (see ZSysMemory's own tests); never a fault.
TEST(RZCrashIsReadable, NeverFaults) {
    Pages pages;
    EXPECT_TRUE(RZCrash::IsReadable(pages.base, 4096));
    // Bytes 4000 to 4199 run past 4096 into the protected page, so a readable start isn't enough.
    EXPECT_FALSE(RZCrash::IsReadable(pages.base + 4000, 200));
    EXPECT_FALSE(RZCrash::IsReadable(nullptr, 1));
}

TEST(RZCrashModuleOf, NamesModulesAsAddr2lineReadsThem) {
    char name[128];
    uint64_t offset = 1;
    RZCrash::ModuleOf(uint64_t(&MarkerFunction) + 2, name, sizeof name, &offset);
    EXPECT_STREQ("zorva_crash_tests", name);
    char exe[4096] = {};
    // readlink adds no terminator; the zeroed array and the byte held back supply it.
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    // Passing the offset back through addr2line shows that it is counted the way that tool
    // expects, not merely that it is nonzero.
    EXPECT_EQ("(anonymous namespace)::MarkerFunction", crashtest::FunctionAt(exe, offset));

    RZCrash::ModuleOf(uint64_t(&getpid), name, sizeof name, &offset);
    EXPECT_EQ(0, strncmp(name, "libc.so", 7)) << name;

    Pages pages;
    RZCrash::ModuleOf(uint64_t(pages.base) + 5, name, sizeof name, &offset);
    EXPECT_STREQ("<unknown>", name);
    // The offset is reset for an unknown address, so the value left by the getpid lookup can't be
    // mistaken for a result.
    EXPECT_EQ(0u, offset);
    RZCrash::ModuleOf(0x10, name, sizeof name, &offset);
    EXPECT_STREQ("<unknown>", name);
    // A size of 6 leaves room for five characters and the terminator, so the name is cut to
    // "zorva".
    RZCrash::ModuleOf(uint64_t(&MarkerFunction), name, 6, &offset);
    EXPECT_STREQ("zorva", name);
}

TEST(RZCrashExceptionName, SignalsAndReasons) {
    // A code is added to the name when it tells why the kernel raised the signal. SI_USER and
    // SI_TKILL mean that a process sent it, so the signal name stands alone. A signal outside the
    // known set gets a fixed text.
    struct Case {
        int signal, code;
        const char* name;
    } cases[] = {
        {SIGSEGV, SEGV_MAPERR, "SIGSEGV/SEGV_MAPERR"},
        {SIGSEGV, SEGV_ACCERR, "SIGSEGV/SEGV_ACCERR"},
        {SIGSEGV, SI_KERNEL, "SIGSEGV/SI_KERNEL"},
        {SIGSEGV, SI_USER, "SIGSEGV"},
        {SIGBUS, BUS_ADRERR, "SIGBUS/BUS_ADRERR"},
        {SIGFPE, FPE_INTDIV, "SIGFPE/FPE_INTDIV"},
        {SIGILL, ILL_ILLOPN, "SIGILL/ILL_ILLOPN"},
        {SIGABRT, SI_TKILL, "SIGABRT"},
        {SIGTRAP, SI_KERNEL, "SIGTRAP/SI_KERNEL"},
        {SIGTRAP, TRAP_BRKPT, "SIGTRAP/TRAP_BRKPT"},
        {SIGTRAP, SI_TKILL, "SIGTRAP"},
        {SIGTTOU, 0, "UNKNOWN_SIGNAL"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.name, RZCrash::ExceptionName(c.signal, c.code));
}

} // namespace
