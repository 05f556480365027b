// The client's certificate verdicts against openssl s_client's
// (-verify_return_error -verify_hostname) on the same servers, one table of
// chains made by openssl once per run: name constraints on DNS names,
// e-mail addresses and directory names (excluded and permitted subtrees,
// critical or not, on an intermediate or on the anchor), chains sent out of
// order with extra certificates, 20 certificates of which 3 make the path,
// a Certificate message above 128 KiB, a cross-signed path, a re-keyed
// (self-issued) CA under pathlen:0 and a 1024-bit RSA leaf. Each case is
// served by s_server over TLS 1.3 and TLS 1.2 (and the in-order ones by
// gnutls-serv) and checked with the connection's own anchors; the
// name-constraint cases also with the CA as the process's system trust
// store, in a re-run of the test.
#include "ZTlsConnection.h"

#include "ZNetTestLoop.h"
#include "ZTestRerun.h"
#include "ZTestServer.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace ztest;

// Every file the cases use, in one folder: keys, certificates, the chains
// the servers send (leaf first) and the anchor files.
const char* kPkiScript = R"(set -e
key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out $1.key 2>/dev/null; }
# csr name cn [subject]
csr() { openssl req -new -key $1.key -subj "${3:-/O=Verdicts/CN=$2}" -out $1.csr; }
# sign name csr issuer extensions [sections]: issuer "self" signs with the
# csr's own key
sign() {
    printf "$4\nsubjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid\n${5:-}" > $1.ext
    if [ "$3" = self ]; then
        openssl x509 -req -in $2.csr -signkey $2.key -days 2 -extfile $1.ext -out $1.pem 2>/dev/null
    else
        openssl x509 -req -in $2.csr -CA $3.pem -CAkey $3.key -CAcreateserial -days 2 \
            -extfile $1.ext -out $1.pem 2>/dev/null
    fi
}
ca="basicConstraints=critical,CA:true\nkeyUsage=critical,keyCertSign,cRLSign"
leaf="basicConstraints=critical,CA:false\nkeyUsage=critical,digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth"
# ca_cert name cn issuer [more extensions [sections]]
ca_cert() { key $1; csr $1 "$2"; sign $1 $1 $3 "$ca\n${4:-}" "${5:-}"; }
# leaf_cert name issuer dns [more names [subject]]
leaf_cert() { key $1; csr $1 "$3" "${5:-}"; sign $1 $1 $2 "$leaf\nsubjectAltName=DNS:$3${4:+,$4}"; }

ca_cert root "Root" self
ca_cert old "Old root" self
sign cross root old "$ca"
ca_cert inter "Inter" root
ca_cert excluded "Excluded" root "nameConstraints=excluded;DNS:test.example"
ca_cert excluded_crit "Excluded critical" root "nameConstraints=critical,excluded;DNS:test.example"
ca_cert permitted "Permitted" root "nameConstraints=critical,permitted;DNS:example.test"
ca_cert nc_root "Constrained root" self "nameConstraints=critical,permitted;DNS:example.test"
ca_cert nc_inter "Under constrained root" nc_root
ca_cert noise "Noise" self
ca_cert email_out "E-mail excluded" root "nameConstraints=excluded;email:example.test"
ca_cert email_box "Mailbox excluded" root "nameConstraints=excluded;email:bad@example.test"
ca_cert email_in "E-mail permitted" root "nameConstraints=critical,permitted;email:.example.test"
ca_cert dn_out "Directory excluded" root "nameConstraints=excluded;dirName:banned" \
    "[banned]\nO=Verdicts\nOU=Banned\n"
ca_cert dn_in "Directory permitted" root "nameConstraints=critical,permitted;dirName:in" \
    "[in]\nO=Verdicts\n"
ca_cert dn_in_ou "Directory unit permitted" root "nameConstraints=critical,permitted;dirName:in" \
    "[in]\nO=Verdicts\nOU=Inside\n"
# A CA under pathlen:0, re-keyed: the new key's certificate is self-issued.
ca_cert limited "Limited" root "basicConstraints=critical,CA:true,pathlen:0"
key rekeyed
csr rekeyed "Limited"
sign rekeyed rekeyed limited "$ca"
ca_cert below_limited "Below limited" limited
for i in $(seq 17); do
    openssl req -x509 -key noise.key -subj "/O=Verdicts/CN=Noise $i" -days 2 -out noise$i.pem
done
# Two certificates of 70 KB put a Certificate message past 128 KiB.
pad=$(head -c 70000 /dev/zero | tr '\0' a)
for i in 1 2; do
    openssl req -x509 -key noise.key -subj "/O=Verdicts/CN=Big $i" -days 2 \
        -addext nsComment=$pad -out big$i.pem
done

leaf_cert plain inter mail.example.test
leaf_cert nc_excluded excluded test.example
leaf_cert nc_excluded_crit excluded_crit test.example
leaf_cert nc_permitted permitted mail.example.test
leaf_cert nc_permitted_out permitted mail.other.test
leaf_cert nc_root_in nc_inter mail.example.test
leaf_cert nc_root_out nc_inter mail.other.test
leaf_cert nc_email_out email_out mail.example.test email:postmaster@example.test
leaf_cert nc_email_subject email_out mail.example.test "" \
    /O=Verdicts/CN=mail.example.test/emailAddress=postmaster@example.test
leaf_cert nc_email_box email_box mail.example.test email:bad@example.test
leaf_cert nc_email_box_other email_box mail.example.test email:good@example.test
leaf_cert nc_email_in email_in mail.example.test email:postmaster@mail.example.test
leaf_cert nc_email_in_out email_in mail.example.test email:postmaster@example.test
leaf_cert nc_dn_out dn_out mail.example.test "" /O=Verdicts/OU=Banned/CN=mail.example.test
leaf_cert nc_dn_out_folded dn_out mail.example.test "" "/O=verdicts/OU=  BANNED /CN=mail.example.test"
leaf_cert nc_dn_out_other dn_out mail.example.test "" /O=Verdicts/OU=Allowed/CN=mail.example.test
leaf_cert nc_dn_in dn_in mail.example.test
leaf_cert nc_dn_in_out dn_in_ou mail.example.test
leaf_cert rekeyed_leaf rekeyed mail.example.test
leaf_cert below_limited_leaf below_limited mail.example.test
openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out rsa1024.key 2>/dev/null
csr rsa1024 mail.example.test
sign rsa1024 rsa1024 inter "$leaf\nsubjectAltName=DNS:mail.example.test"

# serve name leaf extra...: what the server sends, the leaf first
serve() {
    name=$1 leaf=$2
    shift 2
    cp $leaf.pem $name-leaf.pem
    cp $leaf.key $name-server.key
    cat "$@" /dev/null > $name-extra.pem
    cat $name-leaf.pem $name-extra.pem > $name-chain.pem
}
serve plain plain inter.pem
serve nc_excluded nc_excluded excluded.pem
serve nc_excluded_crit nc_excluded_crit excluded_crit.pem
serve nc_permitted nc_permitted permitted.pem
serve nc_permitted_out nc_permitted_out permitted.pem
serve nc_root_in nc_root_in nc_inter.pem
serve nc_root_out nc_root_out nc_inter.pem
serve out_of_order plain noise.pem root.pem inter.pem
serve cross plain inter.pem cross.pem
serve rsa1024 rsa1024 inter.pem
serve nc_email_out nc_email_out email_out.pem
serve nc_email_subject nc_email_subject email_out.pem
serve nc_email_box nc_email_box email_box.pem
serve nc_email_box_other nc_email_box_other email_box.pem
serve nc_email_in nc_email_in email_in.pem
serve nc_email_in_out nc_email_in_out email_in.pem
serve nc_dn_out nc_dn_out dn_out.pem
serve nc_dn_out_folded nc_dn_out_folded dn_out.pem
serve nc_dn_out_other nc_dn_out_other dn_out.pem
serve nc_dn_in nc_dn_in dn_in.pem
serve nc_dn_in_out nc_dn_in_out dn_in_ou.pem
serve pathlen_rekeyed rekeyed_leaf rekeyed.pem limited.pem
serve pathlen_exceeded below_limited_leaf below_limited.pem limited.pem
serve oversized plain inter.pem big1.pem big2.pem
serve twenty plain $(for i in $(seq 17); do echo noise$i.pem; done) inter.pem root.pem
cat root.pem > anchors.pem
cat old.pem > old-anchors.pem
cat nc_root.pem > nc-anchors.pem
chmod 644 ./*
chmod 755 .
)";

// One chain as a server sends it, with the expected verdict. The name must match a serve line of
// the script, which writes the four files.
struct Case {
    const char* name;    // files <name>-leaf.pem, -extra.pem, -chain.pem and -server.key
    // Without .pem. The old root and the constrained root have files of their own, so that their
    // cases cannot pass through the plain root.
    const char* anchors; // the trusted CA file
    // Matches the leaf's DNS name in each row, so a refusal comes from the chain or the key and
    // not from a wrong name.
    const char* host;
    bool trusted;      // what openssl says, checked again each run
    // Adds two servers to the case, one per TLS version, and so counts in the total of 56 below.
    bool gnutls;       // also served by gnutls-serv (chains in order)
    // Adds the case to the re-run, where it counts twice in the total of 32. The marked rows use
    // the anchors file, the one the re-run installs as the store.
    bool systemStore;  // also checked with the CA as the system store
    const char* extra; // s_server options
};

const Case kCases[] = {
    {"plain", "anchors", "mail.example.test", true, true, true, ""},
    {"nc_excluded", "anchors", "test.example", false, true, true, ""},
    {"nc_excluded_crit", "anchors", "test.example", false, false, true, ""},
    {"nc_permitted", "anchors", "mail.example.test", true, true, true, ""},
    {"nc_permitted_out", "anchors", "mail.other.test", false, false, true, ""},
    {"nc_root_in", "nc-anchors", "mail.example.test", true, false, false, ""},
    {"nc_root_out", "nc-anchors", "mail.other.test", false, false, false, ""},
    {"out_of_order", "anchors", "mail.example.test", true, false, false, ""},
    {"cross", "old-anchors", "mail.example.test", true, false, false, ""},
    {"rsa1024", "anchors", "mail.example.test", false, false, false, "-cipher DEFAULT@SECLEVEL=0"},
    {"nc_email_out", "anchors", "mail.example.test", false, false, true, ""},
    {"nc_email_subject", "anchors", "mail.example.test", false, false, true, ""},
    {"nc_email_box", "anchors", "mail.example.test", false, false, true, ""},
    {"nc_email_box_other", "anchors", "mail.example.test", true, false, true, ""},
    {"nc_email_in", "anchors", "mail.example.test", true, false, true, ""},
    {"nc_email_in_out", "anchors", "mail.example.test", false, false, true, ""},
    {"nc_dn_out", "anchors", "mail.example.test", false, false, true, ""},
    {"nc_dn_out_folded", "anchors", "mail.example.test", false, false, true, ""},
    {"nc_dn_out_other", "anchors", "mail.example.test", true, false, true, ""},
    {"nc_dn_in", "anchors", "mail.example.test", true, false, true, ""},
    {"nc_dn_in_out", "anchors", "mail.example.test", false, false, true, ""},
    {"pathlen_rekeyed", "anchors", "mail.example.test", true, false, false, ""},
    {"pathlen_exceeded", "anchors", "mail.example.test", false, false, false, ""},
    {"twenty", "anchors", "mail.example.test", true, false, false, ""},
    {"oversized", "anchors", "mail.example.test", false, false, false, ""},
};

// Each kind is held to one TLS version, so a TLS 1.2 kind makes our client go through its retry.
enum class Server { kOpenssl13, kOpenssl12, kGnutls13, kGnutls12 };

const char* Name(Server s) {
    switch (s) {
    case Server::kOpenssl13:
        return "s_server TLS 1.3";
    case Server::kOpenssl12:
        return "s_server TLS 1.2";
    case Server::kGnutls13:
        return "gnutls-serv TLS 1.3";
    // Stands for kGnutls12; a new kind needs a case of its own, or traces will show it under this
    // name.
    default:
        return "gnutls-serv TLS 1.2";
    }
}

// Holds the certificate folder for the whole suite and the helpers that start a server, ask both
// clients for a verdict and compare them. The state is static because the folder is made once,
// before a fixture object exists.
class TlsVerdicts : public ::testing::Test {
protected:
    // The re-run takes the parent's files, so that both judge the same
    // certificates.
    static void SetUpTestSuite() {
        const char* given = getenv("ZTEST_VERDICT_PKI");
        // The variable counts only in a re-run, so one left over in the environment does not
        // replace the certificates of a normal run.
        if (InRerun() && given) {
            dir_ = given;
            return;
        }
        dir_ = MakeTempDir("tls-verdicts");
        ASSERT_FALSE(dir_.empty());
        int code = 0;
        std::string out = RunCommand("cd '" + dir_ + "' && bash -s 2>&1", kPkiScript, &code);
        ASSERT_EQ(code, 0) << out;
        // Marks the process that made the folder. The re-run returns above with owner_ still false
        // and so leaves its parent's files alone.
        owner_ = true;
    }
    static void TearDownTestSuite() {
        // The parent waits for the re-run inside its test, so the folder is still there while the
        // child uses it.
        if (owner_) RemoveTree(dir_);
        owner_ = false;
    }

    static std::string Path(const std::string& name) { return dir_ + "/" + name; }

    static bool Start(TestServer* server, const Case& c, Server kind) {
        ServerSpec spec;
        // gnutls-serv takes one file with the leaf first, while s_server takes the leaf and the
        // other certificates separately; the script writes both forms.
        std::string chain = Path(std::string(c.name) + "-chain.pem");
        std::string leaf = Path(std::string(c.name) + "-leaf.pem");
        std::string extra = Path(std::string(c.name) + "-extra.pem");
        std::string key = Path(std::string(c.name) + "-server.key");
        bool tls13 = kind == Server::kOpenssl13 || kind == Server::kGnutls13;
        if (kind == Server::kOpenssl13 || kind == Server::kOpenssl12) {
            spec.name = "s_server";
            spec.argv = {"openssl",
                         "s_server",
                         "-quiet",
                         "-rev",
                         "-cert",
                         leaf,
                         "-cert_chain",
                         extra,
                         "-key",
                         key,
                         "-accept",
                         "127.0.0.1:{port}",
                         tls13 ? "-tls1_3" : "-tls1_2"};
            // Splits at the first space: -cipher DEFAULT@SECLEVEL=0 becomes two arguments. Text
            // without a space, such as the empty string of most rows, adds nothing. The lowered
            // level is for the server, which has to offer the 1024-bit key before a client can
            // refuse it.
            for (std::string option : {std::string(c.extra)}) {
                size_t space = option.find(' ');
                if (space == std::string::npos) continue;
                spec.argv.push_back(option.substr(0, space));
                spec.argv.push_back(option.substr(space + 1));
            }
        } else {
            spec.name = "gnutls-serv";
            // The priority string removes all TLS versions and puts one back, so the server cannot
            // settle on the other.
            spec.argv = {"gnutls-serv",
                         "--echo",
                         "--priority",
                         tls13 ? "NORMAL:-VERS-ALL:+VERS-TLS1.3" : "NORMAL:-VERS-ALL:+VERS-TLS1.2",
                         "--x509certfile",
                         chain,
                         "--x509keyfile",
                         key,
                         "-p",
                         "{port}"};
        }
        std::string error;
        bool started = server->Start(spec, &error);
        // Records the failure without ending the test; the false result lets Judge go on with the
        // next server.
        EXPECT_TRUE(started) << error;
        return started;
    }

    // Our verdict: a direct connect (TLS 1.3, else the TLS 1.2 retry) for
    // the case's host, trusting its anchors or the system store.
    static bool Ours(int port, const Case& c, bool systemStore) {
        std::string anchors;
        // Read in both modes, though the system-store mode does not use the content.
        EXPECT_TRUE(ReadFile(Path(std::string(c.anchors) + ".pem"), &anchors));
        bool connected = false;
        NetLoop net;
        net.Run([&] {
            ZTlsConnection conn(net.Loop());
            // With its own anchors the connection must not fall back on the machine's store. In
            // the other mode nothing is added, so trust can come only from the store that the
            // re-run's environment names.
            if (!systemStore) {
                conn.SetUseSystemTrustStore(false);
                conn.AddTrustAnchor(reinterpret_cast<const uint8_t*>(anchors.data()),
                                    int32_t(anchors.size()));
            }
            // Connects to the loopback address but gives the case's host as the server name, so
            // these made-up names need no DNS entry.
            connected = conn.ConnectWithServerName("127.0.0.1", uint16_t(port), c.host, 5000);
            conn.Close();
        });
        return connected;
    }

    static bool Theirs(int port, const Case& c) {
        // Takes the anchors file in both modes, so in the re-run our system store is measured
        // against the same CA given to openssl explicitly. -verify_return_error makes a failed
        // check end the handshake instead of just being printed.
        std::string command = std::string("openssl s_client -connect 127.0.0.1:") +
                              std::to_string(port) + " -servername " + c.host +
                              " -verify_return_error -verify_hostname " + c.host + " -CAfile '" +
                              Path(std::string(c.anchors) + ".pem") + "' 2>&1";
        // Starts as a failure, so the verdict is trusted only if the command reports 0.
        int code = -1;
        // The empty input lets s_client end by itself once it is connected, so no time limit is
        // needed for an accepted chain.
        RunCommand(command, "", &code);
        return code == 0;
    }

    // Every case on every server kind that serves it; returns the cases in
    // which both verdicts agree and counts them in *total.
    static int Judge(const std::vector<Server>& kinds, bool systemStore, int* total) {
        int agree = 0;
        *total = 0;
        for (const Case& c : kCases) {
            // A case skipped here or below does not enter the total, so the totals the test
            // expects follow from the flags in kCases.
            if (systemStore && !c.systemStore) continue;
            for (Server kind : kinds) {
                bool gnutls = kind == Server::kGnutls13 || kind == Server::kGnutls12;
                if (gnutls && !c.gnutls) continue;
                SCOPED_TRACE(std::string(c.name) + " on " + Name(kind));
                // A new server for each case and kind; both clients connect to this one, so they
                // judge the same chain.
                TestServer server;
                // A server that did not start gives no verdict and is missing from the total,
                // which then fails as well.
                if (!Start(&server, c, kind)) continue;
                bool ours = Ours(server.Port(), c, systemStore);
                bool theirs = Theirs(server.Port(), c);
                // Checks the table against openssl first, then our client against openssl. If
                // openssl judges a chain differently from the table, the first check fails, while
                // the second still tells whether both clients agree.
                EXPECT_EQ(theirs, c.trusted);
                EXPECT_EQ(ours, theirs);
                // The comparison adds 1 or 0. The sum is for the printed line; a disagreement has
                // already failed the check above.
                agree += ours == theirs;
                ++*total;
            }
        }
        return agree;
    }

    static std::string dir_;
    static bool owner_;
};

std::string TlsVerdicts::dir_;
bool TlsVerdicts::owner_ = false;

// One test, so that a run makes the certificates once: the own anchors
// here, the system store in the re-run.
TEST_F(TlsVerdicts, AgreeWithOpenssl) {
    int total = 0;
    // The child process runs this same test. It must return here, or it would start a re-run of
    // its own.
    if (InRerun()) {
        int agree = Judge({Server::kOpenssl13, Server::kOpenssl12}, true, &total);
        std::printf("system store: %d of %d verdicts agree with s_client\n", agree, total);
        // 16 cases are marked for the system store, each on two s_server kinds: 16 * 2 = 32.
        // Change this number along with the flags in kCases.
        EXPECT_EQ(total, 32);
        return;
    }
    int agree =
        Judge({Server::kOpenssl13, Server::kOpenssl12, Server::kGnutls13, Server::kGnutls12}, false,
              &total);
    std::printf("own anchors: %d of %d verdicts agree with s_client\n", agree, total);
    // 25 cases on two s_server kinds and 3 of them on two gnutls-serv kinds: 50 + 6 = 56.
    EXPECT_EQ(total, 56);
    std::string out;
    // SSL_CERT_FILE makes the plain root the child's system store, and ZTEST_VERDICT_PKI hands it
    // this folder. Any failed check in the child shows as an exit code other than 0, with its
    // output as the message.
    EXPECT_EQ(RerunCurrentTest(
                  {"SSL_CERT_FILE=" + Path("anchors.pem"), "ZTEST_VERDICT_PKI=" + dir_}, &out),
              0)
        << out;
    // Repeats the child's summary line in this output. If the line has no newline, the length
    // becomes very large and substr stops at the end of the text.
    size_t line = out.find("system store:");
    if (line != std::string::npos)
        std::printf("%s\n", out.substr(line, out.find('\n', line) - line).c_str());
}

} // namespace
