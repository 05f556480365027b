/*
 * Gives the tests one mail farm and accounts that point at it. A global GoogleTest environment,
 * registered during static initialization, loads the description of a running farm or starts its
 * own, then sets the CA file and a loopback-only resolver for the whole process. The helpers look
 * up ports and configuration paths by name in that description, so they are of use only once the
 * environment's SetUp has run, that is, from inside tests.
 */
#include "EMFarm.h"

#include <cstdlib>
#include <gtest/gtest.h>

#include "ZAlloc.h"
#include "ZResolverSeams.h"
#include "ZTestDovecot.h"
#include "ZTestSupport.h"

namespace emfarm {

namespace {

// Test host names (provider-like names under ".test", "localhost") are the
// farm's loopback address; nothing else resolves.
ZSocketAddressList* LoopbackLookup(const char* host) {
    // The length test asks for something before the suffix: "imap.qq.com.test" passes, ".test"
    // alone does not.
    std::string name(host);
    bool test =
        name == "localhost" || (name.size() > 5 && name.compare(name.size() - 5, 5, ".test") == 0);
    if (!test) return nullptr;
    auto* node = static_cast<ZSocketAddressList*>(ZMalloc(sizeof(ZSocketAddressList)));
    if (!node) return nullptr;
    ZSocketAddress::Parse(&node->address, "127.0.0.1", 0);
    node->next = nullptr;
    return node;
}

class FarmEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        std::string error;
        // An empty variable counts as unset.
        const char* path = std::getenv("OSTREL_MAIL_FARM");
        if (path && path[0])
            ASSERT_TRUE(m_info.Load(path, &error)) << error;
        else {
            ASSERT_TRUE(m_own.Start(&error)) << error;
            m_info = m_own.Info();
        }
        ASSERT_FALSE(m_info.Get("ca").empty()) << "the farm names no CA";
        // Replaces any value inherited from the caller's environment, and has to be in place
        // before the first TLS connection loads its roots.
        setenv("SSL_CERT_FILE", m_info.Get("ca").c_str(), 1);
        ZResolverSetLookupForTest(LoopbackLookup);
    }
    void TearDown() override {
        ZResolverSetLookupForTest(nullptr);
        // m_own was started only if no description was loaded; a farm named by the variable is not
        // this process's to stop.
        m_own.Stop();
    }

    ztest::MailFarmInfo m_info;

private:
    ztest::MailFarm m_own;
};

// GoogleTest owns and deletes the environment; this pointer only gives the helpers access to
// m_info.
FarmEnvironment* g_environment =
    static_cast<FarmEnvironment*>(::testing::AddGlobalTestEnvironment(new FarmEnvironment));

} // namespace

const ztest::MailFarmInfo& Farm() {
    return g_environment->m_info;
}

EMAccount Account(const std::string& portName, int32_t security, int32_t saslMech,
                  const std::string& password) {
    EMAccount a;
    a.id = ZString::FromCString("acc-farm");
    a.email = ZString::FromCString("alice@mail.test");
    a.displayName = ZString::FromCString("Alice Farm");
    a.username = ZString::FromCString(ztest::kFarmUser);
    a.passwordOrToken = ZString::FromCString(password.c_str());
    a.recvHost = ZString::FromCString("127.0.0.1");
    a.recvPort = uint16_t(Farm().Port(portName));
    a.recvSecurity = security;
    a.recvProto = portName.find("pop3") == std::string::npos ? 0 : 1;
    a.saslMech = saslMech;
    return a;
}

void AddProxy(EMAccount& account, int32_t type, const std::string& proxy, bool login) {
    account.proxyType = type;
    account.proxyHost = ZString::FromCString("127.0.0.1");
    account.proxyPort = uint16_t(Farm().Port(proxy));
    if (login) {
        account.proxyUser = ZString::FromCString(ztest::kFarmProxyUser);
        account.proxyPassword = ZString::FromCString(ztest::kFarmProxyPassword);
    }
}

std::string Doveadm(const std::string& server, const std::string& arguments,
                    const std::string& input, int* exitCode) {
    int rc = -1;
    std::string out = ztest::Doveadm(Farm().Get(server + ".conf"), arguments, input, &rc);
    if (exitCode) *exitCode = rc;
    return out;
}

} // namespace emfarm
