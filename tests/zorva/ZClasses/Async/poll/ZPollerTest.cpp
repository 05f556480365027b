// Both backends against the same table of socket conditions, plus the
// registration rules and the list backend's array reuse.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "ZPoller.h"
#include "ZSysClock.h"
#include "ZTestSocket.h"
#include "ZTestSupport.h"

namespace {

using ztest::FdPair;

constexpr int32_t kRead = kZInterestRead;
constexpr int32_t kWrite = kZInterestWrite;
// The four bits a case can demand or forbid. Masking one out, as the data row does, forbids
// everything but that bit.
constexpr int32_t kAllBits = kZReadyReadable | kZReadyWritable | kZReadyError | kZReadyHangUp;

// One socket condition: the socket to register (the rest is closed at the
// end) and what the poller must and must not report for it.
struct Scenario {
    FdPair fds;
    // Stays -1 until a socket is chosen, and the test refuses a negative value before it registers
    // anything.
    int watched = -1;
};

// One row of the condition table. A bit in neither mask is left unchecked: the data row with write
// interest demands writable and forbids readable, but says nothing of error or hang-up.
struct ReadyCase {
    const char* name;
    int32_t interest;
    Scenario (*make)();
    int32_t mustHave; // 0: no event at all
    int32_t mustLack;
};

// The base for the stream cases: both ends are open and nothing has been sent, so the watched end
// has nothing to read.
Scenario IdlePair() {
    FdPair p = ztest::StreamPair();
    return Scenario{p, p.a};
}
Scenario DataWaiting() {
    Scenario s = IdlePair();
    ztest::WriteByte(s.fds.b);
    return s;
}
Scenario PeerClosed() {
    Scenario s = IdlePair();
    ztest::CloseFd(s.fds.b);
    // The closed end is forgotten so that the Close at the end of the case does not close the same
    // number again, when another descriptor may have taken it.
    s.fds.b = -1;
    return s;
}
Scenario TcpPeerClosed() {
    FdPair p = ztest::TcpPair();
    ztest::CloseFd(p.b);
    return Scenario{FdPair{p.a, -1}, p.a};
}
// There is no second socket here: the one whose connect was refused is both watched and closed at
// the end.
Scenario Refused() {
    int fd = ztest::RefusedConnect();
    return Scenario{FdPair{fd, -1}, fd};
}

// Interest filters readable and writable: waiting data stays silent with no interest. A closed
// peer counts as readable as well as hung up, since a read would return end of file at once. For a
// refused connect the hang-up bit is in neither mask, so it may or may not appear.
const ReadyCase kCases[] = {
    {"idle, read interest", kRead, IdlePair, 0, kAllBits},
    {"idle, no interest", 0, IdlePair, 0, kAllBits},
    {"data, read interest", kRead, DataWaiting, kZReadyReadable, kAllBits & ~kZReadyReadable},
    {"data, no interest", 0, DataWaiting, 0, kAllBits},
    {"data, write interest", kWrite, DataWaiting, kZReadyWritable, kZReadyReadable},
    {"data, both", kRead | kWrite, DataWaiting, kZReadyReadable | kZReadyWritable,
     kZReadyError | kZReadyHangUp},
    {"peer closed, read interest", kRead, PeerClosed, kZReadyReadable | kZReadyHangUp,
     kZReadyWritable | kZReadyError},
    {"tcp peer closed, read interest", kRead, TcpPeerClosed, kZReadyReadable | kZReadyHangUp,
     kZReadyWritable | kZReadyError},
    {"refused connect, write interest", kWrite, Refused, kZReadyWritable | kZReadyError,
     kZReadyReadable},
    {"refused connect, read interest", kRead, Refused, kZReadyError | kZReadyReadable,
     kZReadyWritable},
};

class ZPollerTest : public ::testing::TestWithParam<ZPoller::Backend> {
protected:
    void SetUp() override {
        m_poller = ZPoller::CreateWith(GetParam());
        ASSERT_NE(m_poller, nullptr);
        // Makes sure the poller really runs on the requested backend; otherwise both rounds of the
        // suite could test the same one.
        ASSERT_EQ(ZPoller::UsesEpoll(m_poller), GetParam() != ZPoller::kBackendList);
    }
    void TearDown() override { ZPoller::Destroy(m_poller); }

    // Events of one wait, at most 8.
    int32_t WaitFor(int32_t timeoutMs) { return ZPoller::Wait(m_poller, m_events, 8, timeoutMs); }

    ZPoller* m_poller = nullptr;
    ZPollEvent m_events[8] = {};
};

TEST_P(ZPollerTest, ReadyBitsFollowTheSocketCondition) {
    for (const ReadyCase& c : kCases) {
        SCOPED_TRACE(c.name);
        Scenario s = c.make();
        ASSERT_GE(s.watched, 0);
        int tag = 0;
        ASSERT_TRUE(ZPoller::Add(m_poller, s.watched, c.interest, &tag));
        // An expected event ends the wait as soon as it is ready, so 2 seconds is only a limit for
        // slow machines. A quiet case always waits its full time and is therefore given just 20
        // ms.
        int32_t n = WaitFor(c.mustHave ? 2000 : 20);
        if (c.mustHave == 0) {
            EXPECT_EQ(n, 0);
        } else {
            ASSERT_EQ(n, 1);
            // The tag's address is what identifies the registration; the event itself carries -1
            // as its descriptor.
            EXPECT_EQ(m_events[0].user, &tag);
            EXPECT_EQ(m_events[0].fd, -1);
            EXPECT_EQ(m_events[0].ready & c.mustHave, c.mustHave) << m_events[0].ready;
            EXPECT_EQ(m_events[0].ready & c.mustLack, 0) << m_events[0].ready;
            // Level-triggered: reported again while the condition lasts.
            EXPECT_EQ(WaitFor(0), 1);
        }
        // The same poller serves the next case, so the socket is taken out before it is closed and
        // before the tag goes out of scope.
        EXPECT_TRUE(ZPoller::Remove(m_poller, s.watched));
        s.fds.Close();
    }
}

TEST_P(ZPollerTest, InterestChangeTakesEffectOnTheNextWait) {
    FdPair p = ztest::StreamPair();
    int first = 1, second = 2;
    ASSERT_TRUE(ZPoller::Add(m_poller, p.a, kRead, &first));
    EXPECT_EQ(WaitFor(0), 0);
    // Modify replaces the user pointer along with the interest. An idle stream socket has room to
    // send, so it is writable at once although it was silent under read interest.
    ASSERT_TRUE(ZPoller::Modify(m_poller, p.a, kWrite, &second));
    ASSERT_EQ(WaitFor(1000), 1);
    EXPECT_EQ(m_events[0].ready, kZReadyWritable);
    EXPECT_EQ(m_events[0].user, &second);
    // The socket is still writable, so the silence that follows shows that the old write interest
    // is gone.
    ASSERT_TRUE(ZPoller::Modify(m_poller, p.a, kRead, &first));
    EXPECT_EQ(WaitFor(0), 0);
    p.Close();
}

TEST_P(ZPollerTest, RemovedSocketIsNoLongerReported) {
    FdPair x = ztest::StreamPair(), y = ztest::StreamPair();
    int tx = 0, ty = 0;
    ztest::WriteByte(x.b);
    ztest::WriteByte(y.b);
    ASSERT_TRUE(ZPoller::Add(m_poller, x.a, kRead, &tx));
    ASSERT_TRUE(ZPoller::Add(m_poller, y.a, kRead, &ty));
    EXPECT_EQ(WaitFor(1000), 2);
    // The byte in x is never read, so its socket stays ready and only the removal can silence it.
    // A second Remove and a Modify then find no registration and fail.
    EXPECT_TRUE(ZPoller::Remove(m_poller, x.a));
    EXPECT_FALSE(ZPoller::Remove(m_poller, x.a));
    EXPECT_FALSE(ZPoller::Modify(m_poller, x.a, kRead, &tx));
    ASSERT_EQ(WaitFor(1000), 1);
    EXPECT_EQ(m_events[0].user, &ty);
    x.Close();
    y.Close();
}

TEST_P(ZPollerTest, WaitReportsAtMostTheRoomGiven) {
    FdPair pairs[3];
    int tags[3];
    for (int i = 0; i < 3; ++i) {
        pairs[i] = ztest::StreamPair();
        ztest::WriteByte(pairs[i].b);
        ASSERT_TRUE(ZPoller::Add(m_poller, pairs[i].a, kRead, &tags[i]));
    }
    // Three sockets are ready but there is room for two, so two are reported. Nothing was read, so
    // the next wait with room for eight reports all three.
    EXPECT_EQ(ZPoller::Wait(m_poller, m_events, 2, 1000), 2);
    EXPECT_EQ(ZPoller::Wait(m_poller, m_events, 8, 1000), 3);
    for (FdPair& p : pairs)
        p.Close();
}

TEST_P(ZPollerTest, SocketOnDescriptorZeroIsPolled) {
    // Descriptor 0 is kept on /dev/null; a socket moved onto it is valid.
    int saved = dup(0);
    FdPair p = ztest::StreamPair();
    // Descriptor 0 and p.a now share one open socket, so a byte written to p.b makes descriptor 0
    // readable.
    ASSERT_EQ(dup2(p.a, 0), 0);
    int tag = 0;
    ASSERT_TRUE(ZPoller::Add(m_poller, 0, kRead, &tag));
    ztest::WriteByte(p.b);
    ASSERT_EQ(WaitFor(1000), 1);
    EXPECT_EQ(m_events[0].user, &tag);
    // Removal comes before descriptor 0 is restored. An epoll registration lasts as long as the
    // open socket behind it, and p.a still holds that socket open.
    EXPECT_TRUE(ZPoller::Remove(m_poller, 0));
    dup2(saved, 0);
    close(saved);
    p.Close();
}

TEST_P(ZPollerTest, MisuseIsRefused) {
    int tag = 0;
    EXPECT_FALSE(ZPoller::Add(m_poller, -1, kRead, &tag));
    EXPECT_FALSE(ZPoller::Add(nullptr, 3, kRead, &tag));
    EXPECT_FALSE(ZPoller::Modify(m_poller, -1, kRead, &tag));
    EXPECT_FALSE(ZPoller::Remove(m_poller, -1));
    // Bad arguments give -1, which keeps them apart from 0, the answer when time runs out with no
    // event.
    EXPECT_EQ(ZPoller::Wait(nullptr, m_events, 8, 0), -1);
    EXPECT_EQ(ZPoller::Wait(m_poller, nullptr, 8, 0), -1);
    EXPECT_EQ(ZPoller::Wait(m_poller, m_events, 0, 0), -1);
    ZPoller::Destroy(nullptr);
}

// The default backend is left out because it may switch from epoll to the list, so it has its own
// test below.
INSTANTIATE_TEST_SUITE_P(Backends, ZPollerTest,
                         ::testing::Values(ZPoller::kBackendEpollOnly, ZPoller::kBackendList),
                         [](const ::testing::TestParamInfo<ZPoller::Backend>& p) {
                             return p.param == ZPoller::kBackendList ? "poll" : "epoll";
                         });

TEST(ZPollerEpoll, DuplicateRegistrationIsRefused) {
    ZPoller* poller = ZPoller::CreateWith(ZPoller::kBackendEpollOnly);
    FdPair p = ztest::StreamPair();
    int tag = 0;
    EXPECT_TRUE(ZPoller::Add(poller, p.a, kRead, &tag));
    // The refusal holds even though the interest differs: changing a registration is the job of
    // Modify.
    EXPECT_FALSE(ZPoller::Add(poller, p.a, kWrite, &tag));
    ZPoller::Destroy(poller);
    p.Close();
}

// epoll cannot watch /dev/null; met as the very first descriptor, it moves
// the poller to poll(2), which reports it ready at once.
TEST(ZPollerEpoll, UnpollableFirstDescriptorSwitchesToTheList) {
    int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ZPoller* poller = ZPoller::CreateWith(ZPoller::kBackendDefault);
    ASSERT_TRUE(ZPoller::UsesEpoll(poller));
    int tag = 0;
    ASSERT_TRUE(ZPoller::Add(poller, devNull, kRead, &tag));
    // The failed epoll registration has turned into a list entry, and Add still reports success,
    // so the caller does not notice the switch.
    EXPECT_FALSE(ZPoller::UsesEpoll(poller));
    ZPollEvent events[4];
    ASSERT_EQ(ZPoller::Wait(poller, events, 4, 0), 1);
    EXPECT_EQ(events[0].ready, kZReadyReadable);
    ZPoller::Destroy(poller);

    // With a registration in place, the refusal stays a refusal.
    poller = ZPoller::CreateWith(ZPoller::kBackendDefault);
    FdPair p = ztest::StreamPair();
    ASSERT_TRUE(ZPoller::Add(poller, p.a, kRead, &tag));
    // The poller already watches p.a through epoll, so it does not switch any more and /dev/null
    // is turned down.
    EXPECT_FALSE(ZPoller::Add(poller, devNull, kRead, &tag));
    EXPECT_TRUE(ZPoller::UsesEpoll(poller));
    ZPoller::Destroy(poller);
    p.Close();
    close(devNull);
}

TEST(ZPollerList, DuplicatesAreLeftToTheCaller) {
    ZPoller* poller = ZPoller::CreateWith(ZPoller::kBackendList);
    FdPair p = ztest::StreamPair();
    int tag = 0;
    EXPECT_TRUE(ZPoller::Add(poller, p.a, kRead, &tag));
    EXPECT_TRUE(ZPoller::Add(poller, p.a, kRead, &tag));
    // Both entries are kept: unlike epoll, the list does not look for an earlier registration of
    // the same descriptor.
    EXPECT_EQ(poller->registrationCount, 2);
    ZPoller::Destroy(poller);
    p.Close();
}

TEST(ZPollerList, EmptyWaitFailsOrSleeps) {
    ZPoller* poller = ZPoller::CreateWith(ZPoller::kBackendList);
    ZPollEvent events[4];
    // With nothing registered and no time limit the wait could never end, so it fails instead of
    // hanging. With a limit it sleeps the full time and returns 0.
    EXPECT_EQ(ZPoller::Wait(poller, events, 4, -1), -1);
    EXPECT_EQ(ZPoller::Wait(poller, events, 4, 0), 0);
    uint64_t start = ZSysMonotonicMs();
    EXPECT_EQ(ZPoller::Wait(poller, events, 4, 50), 0);
    EXPECT_GE(ZSysMonotonicMs() - start, 50u);
    ZPoller::Destroy(poller);
}

TEST(ZPollerList, HeapArrayIsMadeOnceAndReused) {
    ZPoller* poller = ZPoller::CreateWith(ZPoller::kBackendList);
    // Forty sockets are enough to need the heap array and still fit its first size, as the
    // capacity check after the first wait shows.
    int fds[40];
    int tag = 0;
    for (int& fd : fds) {
        fd = ztest::IdleUdpSocket();
        ASSERT_TRUE(ZPoller::Add(poller, fd, kRead, &tag));
    }
    ZPollEvent events[4];
    EXPECT_EQ(ZPoller::Wait(poller, events, 4, 0), 0);
    EXPECT_EQ(poller->pollCapacity, ZPoller::kFirstHeapEntries);
    void* array = poller->pollArray;
    EXPECT_EQ(ZPoller::Wait(poller, events, 4, 0), 0);
    // The same address after a second wait shows that the array is kept between waits.
    EXPECT_EQ(poller->pollArray, array);
    ZPoller::Destroy(poller);
    for (int fd : fds)
        close(fd);
}

TEST(ZPollerSetting, BackendFromSetting) {
    struct Case {
        const char* value;
        ZPoller::Backend backend;
    };
    // The match is exact: upper case or a trailing space gives the default, as does an unknown
    // name. Only iocp asks for epoll without the fallback.
    const Case cases[] = {
        {nullptr, ZPoller::kBackendDefault},
        {"", ZPoller::kBackendDefault},
        {"select", ZPoller::kBackendList},
        {"SELECT", ZPoller::kBackendDefault},
        {"select ", ZPoller::kBackendDefault},
        {"iocp", ZPoller::kBackendEpollOnly},
        {"epoll", ZPoller::kBackendDefault},
        {"selectselectsel", ZPoller::kBackendDefault},  // 15 bytes, no match
        {"selectselectsele", ZPoller::kBackendDefault}, // 16 bytes: not set
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZPoller::BackendFromSetting(c.value), c.backend) << (c.value ? c.value : "null");
}

TEST(ZPollerSetting, CreateReadsTheEnvironment) {
    {
        ztest::ScopedEnv s("ZORVA_IO_BACKEND", "select");
        ZPoller* poller = ZPoller::Create();
        EXPECT_FALSE(ZPoller::UsesEpoll(poller));
        ZPoller::Destroy(poller);
    }
    // Each Create must read the variable afresh, as the value changes from round to round. The
    // cast gives all three list elements the same type, which the braced list needs. UsesEpoll is
    // true for the default and the epoll-only backend alike, so this proves only that the list was
    // not chosen.
    for (const char* value : {"iocp", "SELECT", static_cast<const char*>(nullptr)}) {
        ztest::ScopedEnv s("ZORVA_IO_BACKEND", value);
        ZPoller* poller = ZPoller::Create();
        EXPECT_TRUE(ZPoller::UsesEpoll(poller)) << (value ? value : "unset");
        ZPoller::Destroy(poller);
    }
}

} // namespace
