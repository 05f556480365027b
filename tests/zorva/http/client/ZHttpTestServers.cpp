/*
 * Describes the server processes that the client tests talk to and makes the certificates they
 * present. MakeTestCa has to run first for a TLS server, since the spec functions only copy the
 * paths it stores in a TestCa. They start nothing: each returns a ServerSpec with marks such as
 * {dir} and {port} still in its text, because neither value is known here.
 */
#include "ZHttpTestServers.h"

#include "ZTestPki.h"
#include "ZTestSupport.h"

namespace ztest {

// The folder is stored in out before anything can fail, so the caller can remove it after an error
// too. An empty caPem at the end means that ca.pem could not be read.
bool MakeTestCa(TestCa* out, std::string* error) {
    out->dir = MakeTempDir("httpca");
    if (out->dir.empty()) return *error = "no temp dir", false;
    *error = MakeTestPki(out->dir);
    if (!error->empty()) return false;
    ReadFile(out->dir + "/ca.pem", &out->caPem);
    out->certPath = out->dir + "/leaf.pem";
    out->keyPath = out->dir + "/leaf.key";
    return !out->caPem.empty();
}

ServerSpec ScriptedHttpSpec(const TestCa* tls) {
    ServerSpec spec;
    spec.name = tls ? "scripted-https" : "scripted-http";
    spec.argv = {"/usr/bin/python3",
                 std::string(ZORVA_SOURCE_DIR) + "/tests/zorva/http/client/data/scripted_server.py",
                 "{port}"};
    // The script gets the certificate and key as extra arguments only when it is to speak TLS.
    if (tls) {
        spec.argv.push_back(tls->certPath);
        spec.argv.push_back(tls->keyPath);
    }
    return spec;
}

ServerSpec NginxSpec(int ports, const TestCa* tls, const std::string& listenOptions,
                     const std::string& serverLines) {
    ServerSpec spec;
    spec.name = "nginx";
    spec.portCount = ports;
    spec.folders = {"www", "tmp"};
    std::string listen;
    for (int i = 0; i < ports; i++)
        listen += "    listen 127.0.0.1:{port" + std::to_string(i) + "}" + (tls ? " ssl" : "") +
                  listenOptions + ";\n";
    // "daemon off" keeps nginx in the foreground as the process that was started. All its
    // temporary paths lie in {dir}, so it needs no system folders.
    std::string conf =
        "daemon off;\nworker_processes 1;\npid {dir}/nginx.pid;\nerror_log {dir}/error.log;\n"
        "events { worker_connections 64; }\nhttp {\n  access_log off;\n"
        "  client_body_temp_path {dir}/tmp; proxy_temp_path {dir}/tmp; fastcgi_temp_path "
        "{dir}/tmp;\n"
        "  uwsgi_temp_path {dir}/tmp; scgi_temp_path {dir}/tmp;\n"
        "  keepalive_requests 10000;\n  gzip on; gzip_types text/plain; gzip_min_length 10;\n"
        "  default_type text/plain;\n  server {\n" +
        listen + "    root {dir}/www;\n";
    if (tls)
        conf += "    ssl_certificate " + tls->certPath + ";\n    ssl_certificate_key " +
                tls->keyPath + ";\n    ssl_protocols TLSv1.3;\n";
    conf += serverLines + "  }\n}\n";
    spec.files = {{"nginx.conf", conf}};
    spec.runAsUser = "nobody";
    spec.argv = {
        "/usr/sbin/nginx", "-e", "{dir}/error.log", "-c", "{dir}/nginx.conf", "-p", "{dir}"};
    return spec;
}

ServerSpec NghttpdSpec(const TestCa& tls, const std::vector<std::string>& options) {
    ServerSpec spec;
    spec.name = "nghttpd";
    spec.folders = {"www"};
    spec.argv = {"/usr/sbin/nghttpd", "-a", "127.0.0.1", "-d", "{dir}/www"};
    spec.argv.insert(spec.argv.end(), options.begin(), options.end());
    // The port, key and certificate are positional and follow the options. The key comes before
    // the certificate here, unlike in the scripted servers.
    spec.argv.insert(spec.argv.end(), {"{port}", tls.keyPath, tls.certPath});
    spec.runAsUser = "nobody";
    return spec;
}

ServerSpec H2ScriptedSpec(const TestCa& tls) {
    ServerSpec spec;
    spec.name = "h2-scripted";
    spec.argv = {"/usr/bin/python3",
                 std::string(ZORVA_SOURCE_DIR) +
                     "/tests/zorva/http/client/data/h2_scripted_server.py",
                 "{port}", tls.certPath, tls.keyPath};
    return spec;
}

ServerSpec StunnelSpec(const TestCa& tls, int targetPort) {
    ServerSpec spec;
    spec.name = "stunnel";
    // The target port is written as a number, so the server behind stunnel must already be
    // running. The empty "pid =" means that no pid file is written.
    spec.files = {{"stunnel.conf", "foreground = yes\npid =\n[proxy]\naccept = 127.0.0.1:{port}\n"
                                   "connect = 127.0.0.1:" +
                                       std::to_string(targetPort) + "\ncert = " + tls.certPath +
                                       "\nkey = " + tls.keyPath + "\nsslVersionMin = TLSv1.3\n"}};
    spec.argv = {"stunnel4", "{dir}/stunnel.conf"};
    spec.runAsUser = "nobody";
    return spec;
}

} // namespace ztest
