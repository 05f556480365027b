// 1,000 messages of 20 KB over one STARTTLS connection to aiosmtpd. Ours:
// the mail channel and the SMTP builders inside an account job (connect,
// EHLO, STARTTLS, EHLO, AUTH PLAIN, then MAIL, RCPT, DATA and the
// dot-stuffed body per message, QUIT). Peer: python3's smtplib with
// TCP_NODELAY (starttls, login, sendmail per message) in a process kept
// running. Wall time, so a Nagle stall on either side would show. Goal:
// ratio >= 1.0.
#include "EMAccount.h"
#include "EMJobFrame.h"
#include "EMMailChannel.h"
#include "ZSMTPClient.h"
#include "ZTestAiosmtpd.h"
#include "ZTestProcess.h"
#include "ZTestTrustme.h"

#include "ZBenchRatio.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>

namespace {

// Both sides take their count from here: Messages loops on it, and SendPeer writes it as text to
// the Python process.
constexpr int kMessages = 1000;

// Each line on stdin is a message count and starts one full session, from connect to quit. "done"
// is printed only after the quit, so the caller's wait covers the same steps as SendAll.
constexpr char kSmtplib[] = R"(
import smtplib, socket, ssl, sys
port, ca, path = int(sys.argv[1]), sys.argv[2], sys.argv[3]
ctx = ssl.create_default_context(cafile=ca)
message = open(path, "rb").read()
print("ready", flush=True)
for line in sys.stdin:
    s = smtplib.SMTP("localhost", port)
    s.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    s.starttls(context=ctx)
    s.login("alice", "s3cret")
    for _ in range(int(line)):
        s.sendmail("alice@mail.test", ["bob@mail.test"], message)
    s.quit()
    print("done", flush=True)
)";

// About 20 KB, with a "." line.
std::string Message() {
    // A line holding only "." would end the DATA phase early if sent as it is, so both sides have
    // to escape it for the message to arrive whole.
    std::string m = "From: alice@mail.test\r\nTo: bob@mail.test\r\nSubject: Figures\r\n"
                    "Message-ID: <bench@mail.test>\r\n\r\n.\r\n";
    // Whole lines only, so the result runs slightly past the limit: 96 bytes of head plus 289
    // lines of 69 bytes give 20,037.
    while (m.size() < 20000)
        m += "The quarterly numbers are in the attached sheet, see you on Monday.\r\n";
    return m;
}

// Each failing step returns early and leaves ok false, which both benchmarks check before they use
// any member. Members are destroyed in reverse order, so the Python client goes before the server
// it talks to.
struct Setup {
    ztest::TrustmeCa ca;
    ztest::TestServer sink;
    ztest::Process smtplib;
    std::string message = Message();
    bool ok = false;

    Setup() {
        std::string error;
        if (!ca.Create({"localhost"}, &error)) return;
        ca.UseAsSystemStore();
        ztest::AiosmtpdOptions o;
        o.users = {{"alice", "s3cret"}};
        o.tlsCertificate = ca.CertChain();
        o.tlsKey = ca.Key();
        if (!sink.Start(ztest::AiosmtpdSpec(o), &error)) {
            fprintf(stderr, "aiosmtpd: %s\n", error.c_str());
            return;
        }
        // The peer reads this file once, before it prints "ready", so it must be complete and
        // closed before the process starts.
        std::string path = sink.Path("bench.eml");
        FILE* f = fopen(path.c_str(), "wb");
        if (!f) return;
        fwrite(message.data(), 1, message.size(), f);
        fclose(f);
        ztest::ProcessOptions p;
        p.argv = {"/usr/bin/python3",          "-c",        kSmtplib,
                  std::to_string(sink.Port()), ca.CaFile(), path};
        p.pipeStdin = p.pipeStdout = true;
        // Waiting for "ready" keeps interpreter start and imports out of the first timed
        // iteration.
        ok = smtplib.Start(p, &error) && smtplib.ReadUntil("ready", 10000);
    }
};

Setup& Shared() {
    // Destroyed at exit: its servers are stopped by pid and their folders removed.
    static Setup setup;
    return setup;
}

// One SMTP dialogue in lock step. The same pending buffer is passed to every reply read, so it
// must live as long as the connection.
struct Conversation {
    explicit Conversation(EMMailChannel* c) : channel(c) {}
    EMMailChannel* channel;
    ZBytes pending;
    ZString transcript;
    uint16_t code = 0;

    // Succeeds only on the exact reply code. timeoutMs limits the reply alone; the write keeps its
    // own 10 seconds.
    bool Send(const ZBytes& command, uint16_t wanted, uint32_t timeoutMs = 10000) {
        if (command.IsNull() || !channel->WriteAll(command, 10000)) return false;
        transcript.Clear(); // the bench keeps no transcript growing
        return channel->ReadSmtpReply(pending, &code, nullptr, transcript, timeoutMs) &&
               code == wanted;
    }
};

struct Job {
    const EMAccount* account;
    const std::string* message;
    bool ok;
};

// The body is built anew for each message, so its cost is timed. Each message waits for four
// replies, 4,000 round trips in a run.
bool Messages(Conversation& c, const std::string& message) {
    for (int i = 0; i < kMessages; i++) {
        ZBytes body = ZSMTPClient::BuildBody(reinterpret_cast<const uint8_t*>(message.data()),
                                             int32_t(message.size()));
        if (!c.Send(ZSMTPClient::BuildMailFrom("alice@mail.test"), 250) ||
            !c.Send(ZSMTPClient::BuildRcptTo("bob@mail.test"), 250) ||
            !c.Send(ZSMTPClient::BuildData(), 354) || !c.Send(body, 250, 20000))
            return false;
    }
    return true;
}

void SendAll(EMJobContext* context) {
    Job* job = static_cast<Job*>(context->job);
    EMMailChannel channel(context->loop);
    Conversation c(&channel);
    const EMAccount& a = *job->account;
    const char* host = a.smtpHost.CStr();
    ZString error;
    // The chain stops at the first failure. The greeting is read directly because no command
    // precedes it, and EHLO is repeated because SMTP discards what was learned before TLS.
    job->ok =
        channel.ConnectPlain(a, host, a.smtpPort, c.transcript, &error) &&
        channel.ReadSmtpReply(c.pending, &c.code, nullptr, c.transcript, 10000) &&
        c.Send(ZSMTPClient::BuildEhlo("ostrel.client"), 250) &&
        c.Send(ZSMTPClient::BuildCommand("STARTTLS", nullptr), 220) &&
        channel.StartTls(a, host, a.smtpPort, 10000, false, uint32_t(c.pending.Size()), &error) &&
        c.Send(ZSMTPClient::BuildEhlo("ostrel.client"), 250) &&
        c.Send(ZSMTPClient::BuildAuthPlain(nullptr, "alice", "s3cret"), 235) &&
        Messages(c, *job->message) && c.Send(ZSMTPClient::BuildQuit(), 221);
}

void SendOurs(benchmark::State& state) {
    Setup& setup = Shared();
    if (!setup.ok) return state.SkipWithError("no aiosmtpd or python peer");
    EMAccount account;
    account.id = ZString::FromCString("acc-bench");
    account.smtpHost = ZString::FromCString("localhost");
    account.smtpPort = uint16_t(setup.sink.Port());
    for (auto _ : state) {
        // ok starts false and only SendAll sets it, so a job that never gets that far also counts
        // as failed.
        Job job = {&account, &setup.message, false};
        EMJobContext context;
        context.job = &job;
        EMProtocol::RenewCancelToken(kEMJobSend);
        EMProtocol::RunJob(kEMJobSend, &context, SendAll, nullptr, nullptr);
        if (!job.ok) return state.SkipWithError("send failed");
    }
}

void SendPeer(benchmark::State& state) {
    Setup& setup = Shared();
    if (!setup.ok) return state.SkipWithError("no aiosmtpd or python peer");
    for (auto _ : state) {
        if (!setup.smtplib.WriteAll(std::to_string(kMessages) + "\n") ||
            !setup.smtplib.ReadUntil("done", 300000))
            return state.SkipWithError("smtplib failed");
    }
}

// Real time is needed because the peer works in another process, whose CPU time would not be
// counted here.
BENCHMARK(SendOurs)
    ->Name("Send1000x20KB/ours")
    ->UseRealTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(SendPeer)
    ->Name("Send1000x20KB/peer")
    ->UseRealTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

} // namespace

ZBENCH_RATIO_MAIN()
