#include "ZTestMailFarm.h"

#include <fstream>
#include <sstream>

#include "ZTestDovecot.h"
#include "ZTestProxies.h"
#include "ZTestServer.h"
#include "ZTestTrustme.h"

namespace ztest {

bool MailFarmInfo::Load(const std::string& path, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        *error = "cannot read the farm description " + path;
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        size_t eq = line.find('=');
        if (eq != std::string::npos) m_values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return true;
}

bool MailFarmInfo::Save(const std::string& path) const {
    std::string temp = path + ".tmp";
    {
        std::ofstream out(temp);
        for (const auto& [name, value] : m_values)
            out << name << '=' << value << '\n';
        if (!out) return false;
    }
    return std::rename(temp.c_str(), path.c_str()) == 0; // readers never see half a file
}

std::string MailFarmInfo::Get(const std::string& name) const {
    auto it = m_values.find(name);
    return it == m_values.end() ? std::string() : it->second;
}

int MailFarmInfo::Port(const std::string& name) const {
    return std::atoi(Get(name).c_str());
}

struct MailFarm::Servers {
    TrustmeCa ca;
    TestServer dovecotMain, dovecotTls12, dovecotBasic;
    TestServer dante, microsocks, tinyproxy;
};

MailFarm::MailFarm() = default;

MailFarm::~MailFarm() {
    Stop();
}

void MailFarm::Stop() {
    m_servers.reset();
}

namespace {

bool StartDovecot(const std::string& name, const TrustmeCa& ca, DovecotOptions o,
                  TestServer& server, MailFarmInfo& info, std::string* error) {
    o.protocols = {"imap", "pop3"};
    o.users = {{kFarmUser, kFarmPassword}};
    o.tlsCertificate = ca.CertChain();
    o.tlsKey = ca.Key();
    if (!server.Start(DovecotSpec(o), error)) {
        *error = "dovecot " + name + ": " + *error;
        return false;
    }
    const char* ports[] = {"imap", "pop3", "imaps", "pop3s"}; // the spec's port order
    for (int i = 0; i < 4; i++)
        info.Set(name + "." + ports[i], std::to_string(server.Port(i)));
    info.Set(name + ".dir", server.Dir());
    info.Set(name + ".conf", server.Path("dovecot.conf"));
    return true;
}

bool StartProxy(const std::string& name, const ServerSpec& spec, TestServer& server,
                MailFarmInfo& info, std::string* error) {
    if (!server.Start(spec, error)) {
        *error = name + ": " + *error;
        return false;
    }
    info.Set(name, std::to_string(server.Port()));
    return true;
}

} // namespace

bool MailFarm::Start(std::string* error) {
    Stop();
    m_servers = std::make_unique<Servers>();
    m_info = MailFarmInfo();
    Servers& s = *m_servers;
    if (!s.ca.Create({"localhost", "127.0.0.1", "imap.test"}, error)) return false;
    m_info.Set("ca", s.ca.CaFile());
    DovecotOptions tls12, basic;
    tls12.tls12Only = true;
    basic.mechanisms = "plain login";
    bool ok = StartDovecot("main", s.ca, DovecotOptions(), s.dovecotMain, m_info, error) &&
              StartDovecot("tls12", s.ca, tls12, s.dovecotTls12, m_info, error) &&
              StartDovecot("basic", s.ca, basic, s.dovecotBasic, m_info, error) &&
              StartProxy("dante", DanteSpec(), s.dante, m_info, error) &&
              StartProxy("microsocks", MicrosocksSpec(kFarmProxyUser, kFarmProxyPassword),
                         s.microsocks, m_info, error) &&
              StartProxy("tinyproxy", TinyproxySpec(kFarmProxyUser, kFarmProxyPassword),
                         s.tinyproxy, m_info, error);
    if (!ok) Stop();
    return ok;
}

} // namespace ztest
