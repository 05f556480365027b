/*
 * Runs a test's closure inside a protocol job and turns what the job leaves behind into plain test
 * values. RunJob wraps the closure in a Job, hands it to EMProtocol::RunJob through the context,
 * and reads the outcome once that call returns; OpenImap builds on it to open a mailbox from an
 * account. The other helpers make the accounts and server specs such tests use, and all TLS
 * servers made here share one certificate authority. Results are copied into std::string, so they
 * outlive the job.
 */
#include "EMJobTestSupport.h"

#include "EMConnectionTest.h"
#include "EMImapOpen.h"
#include "EMMailChannel.h"
#include "ZIMAPClient.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>

namespace emtest {

namespace {

// Carries the closure and the flag through context->job, because Body is passed as a plain
// function and can capture nothing. It points to the caller's closure without owning it.
struct Job {
    const std::function<void(EMJobContext&)>* body;
    bool ran;
};

void Body(EMJobContext* context) {
    Job* job = static_cast<Job*>(context->job);
    // Set before the closure is called, so bodyRan tells a job that never started from one whose
    // body ran and failed.
    job->ran = true;
    (*job->body)(*context);
}

} // namespace

JobResult RunJob(int32_t kind, const std::function<void(EMJobContext&)>& body) {
    Job job = {&body, false};
    EMJobContext context;
    context.job = &job;
    JobResult result;
    result.ok = EMProtocol::RunJob(kind, &context, Body, "spawn failed", "网络任务已取消");
    result.bodyRan = job.ran;
    result.error = Str(context.error);
    return result;
}

EMAccount TestAccount(const std::string& host, uint16_t port, int32_t security,
                      const std::string& password) {
    EMAccount a;
    a.id = ZString::FromCString("acc-1001");
    a.email = ZString::FromCString("alice@mail.test");
    a.username = ZString::FromCString("alice");
    a.passwordOrToken = ZString::FromCString(password.c_str());
    a.recvHost = ZString::FromCString(host.c_str());
    a.recvPort = port;
    a.recvSecurity = security;
    a.saslMech = kEMSaslLogin;
    return a;
}

EMAccount SmtpTestAccount(int port, int32_t security, int32_t mech, const std::string& password) {
    // The receiving side gets port 0 here, since only the smtp fields carry the caller's port. The
    // mechanism set below replaces TestAccount's kEMSaslLogin.
    EMAccount a = TestAccount("127.0.0.1", 0, kEMSecurityTls, password);
    a.smtpHost = ZString::FromCString("127.0.0.1");
    a.smtpPort = uint16_t(port);
    a.smtpSecurity = security;
    a.saslMech = mech;
    return a;
}

const ztest::TrustmeCa& SharedTestCa() {
    // Built by the first caller and kept until the process ends, so the returned reference stays
    // valid for every later test.
    static ztest::TrustmeCa* ca = [] {
        ztest::TrustmeCa* made = new ztest::TrustmeCa;
        std::string error;
        if (!made->Create({"localhost", "127.0.0.1", "imap.test"}, &error)) return made;
        made->UseAsSystemStore();
        return made;
    }();
    return *ca;
}

ImapOpened OpenImap(const EMAccount& account, const AfterOpen& after) {
    ImapOpened out;
    RunJob(kEMJobSync, [&](EMJobContext& c) {
        EMMailChannel channel(c.loop);
        ZIMAPClient engine;
        ZString transcript, error;
        out.ok = EMProtocol::OpenImapChannel(channel, engine, account, transcript, &error);
        out.tls = channel.IsTls();
        // The callback gets the transcript by reference and runs before it is copied to out, so
        // whatever it appends is in the result too.
        if (out.ok && after) after(channel, engine, transcript);
        out.error = Str(error);
        out.transcript = Str(transcript);
        c.ok = out.ok;
    });
    return out;
}

ztest::DovecotOptions TlsDovecot(const std::vector<ztest::DovecotUser>& users) {
    const ztest::TrustmeCa& ca = SharedTestCa();
    ztest::DovecotOptions o;
    o.users = users;
    o.tlsCertificate = ca.CertChain();
    o.tlsKey = ca.Key();
    return o;
}

ztest::TestServer* StartImapPop3Dovecot(const std::vector<const char*>& names, std::string* error) {
    std::vector<ztest::DovecotUser> users;
    for (const char* name : names)
        users.push_back({name, "s3cret"});
    ztest::DovecotOptions o = TlsDovecot(users);
    o.protocols = {"imap", "pop3"};
    // The caller owns a server that is returned and must delete it; one that fails to start is
    // deleted here.
    auto* server = new ztest::TestServer;
    if (server->Start(ztest::DovecotSpec(o), error)) return server;
    delete server;
    return nullptr;
}

std::string DoveadmOk(ztest::TestServer& dovecot, const std::string& arguments,
                      const std::string& input) {
    // Starts as a failure, so a command that never reports an exit code does not pass as success.
    int code = -1;
    std::string out = ztest::Doveadm(dovecot, arguments, input, &code);
    EXPECT_EQ(code, 0) << arguments << ": " << out;
    return out;
}

uint32_t InboxUidValidity(ztest::TestServer& dovecot, const std::string& user) {
    std::string out =
        DoveadmOk(dovecot, "-f flow mailbox status -u " + user + " uidvalidity INBOX");
    // Reads the number after the first '=': "uidvalidity=1234" gives 1234, and stoul stops at the
    // line end. Output without a number makes stoul throw.
    return uint32_t(std::stoul(out.substr(out.find('=') + 1)));
}

ztest::ServerSpec PythonServer(const std::string& name, const std::string& script,
                               const std::vector<std::string>& args) {
    std::string text;
    ztest::ReadFile(ztest::SourceDir() + "/tests/Apps/Ostrel/core/protocol/data/" + script, &text);
    ztest::ServerSpec spec;
    spec.name = name;
    spec.argv = {"/usr/bin/python3", "{dir}/" + script};
    spec.argv.insert(spec.argv.end(), args.begin(), args.end());
    spec.files = {{script, text}};
    spec.runAsUser = "nobody";
    return spec;
}

ConnectionTested TestConnection(const EMAccount& account) {
    ZString summary, transcript, error;
    ConnectionTested out;
    out.ok = EMProtocol::TestConnection(account, &summary, &transcript, &error);
    out.summary = Str(summary);
    out.transcript = Str(transcript);
    out.error = Str(error);
    return out;
}

std::string Bytes(const ZBytes& bytes) {
    // The explicit length keeps zero bytes inside the data, where a C string would end at the
    // first one.
    return std::string(reinterpret_cast<const char*>(bytes.Data()), size_t(bytes.Size()));
}

} // namespace emtest
