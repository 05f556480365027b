#include "ZHttpTestServers.h"

#include "ZTestSupport.h"

#include <cstdlib>

namespace ztest {

bool MakeTestCa(TestCa* out, std::string* error) {
    out->dir = MakeTempDir("httpca");
    if (out->dir.empty()) return *error = "no temp dir", false;
    std::string d = out->dir;
    std::string cmd =
        "cd " + d +
        " && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes "
        "-keyout ca.key -out ca.pem -days 2 -subj /CN=ZorvaTestCA "
        "-addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign "
        ">/dev/null 2>&1 && "
        "openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout leaf.key -out "
        "leaf.csr "
        "-subj /CN=localhost >/dev/null 2>&1 && "
        "printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\\nextendedKeyUsage=serverAuth\\n' > ext "
        "&& "
        "openssl x509 -req -in leaf.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out leaf.pem "
        "-days 2 -extfile ext >/dev/null 2>&1 && chmod 644 * && chmod 755 .";
    if (system(cmd.c_str()) != 0) return *error = "openssl failed", false;
    ReadFile(d + "/ca.pem", &out->caPem);
    out->certPath = d + "/leaf.pem";
    out->keyPath = d + "/leaf.key";
    return !out->caPem.empty();
}

ServerSpec ScriptedHttpSpec(const TestCa* tls) {
    ServerSpec spec;
    spec.name = tls ? "scripted-https" : "scripted-http";
    spec.argv = {"/usr/bin/python3",
                 std::string(ZORVA_SOURCE_DIR) + "/tests/zorva/http/client/data/scripted_server.py",
                 "{port}"};
    if (tls) {
        spec.argv.push_back(tls->certPath);
        spec.argv.push_back(tls->keyPath);
    }
    return spec;
}

ServerSpec NginxSpec(int ports, const TestCa* tls) {
    ServerSpec spec;
    spec.name = "nginx";
    spec.portCount = ports;
    spec.folders = {"www", "tmp"};
    std::string listen;
    for (int i = 0; i < ports; i++)
        listen +=
            "    listen 127.0.0.1:{port" + std::to_string(i) + "}" + (tls ? " ssl" : "") + ";\n";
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
    conf += "  }\n}\n";
    spec.files = {{"nginx.conf", conf}};
    spec.runAsUser = "nobody";
    spec.argv = {
        "/usr/sbin/nginx", "-e", "{dir}/error.log", "-c", "{dir}/nginx.conf", "-p", "{dir}"};
    return spec;
}

ServerSpec TinyproxySpec() {
    ServerSpec spec;
    spec.name = "tinyproxy";
    spec.files = {{"tinyproxy.conf",
                   "Port {port}\nListen 127.0.0.1\nTimeout 60\nAllow 127.0.0.1\n"
                   "MaxClients 20\nLogLevel Error\nConnectPort 443\nConnectPort 0\n"}};
    spec.argv = {"tinyproxy", "-d", "-c", "{dir}/tinyproxy.conf"};
    spec.runAsUser = "nobody";
    return spec;
}

ServerSpec StunnelSpec(const TestCa& tls, int targetPort) {
    ServerSpec spec;
    spec.name = "stunnel";
    spec.files = {{"stunnel.conf", "foreground = yes\npid =\n[proxy]\naccept = 127.0.0.1:{port}\n"
                                   "connect = 127.0.0.1:" +
                                       std::to_string(targetPort) + "\ncert = " + tls.certPath +
                                       "\nkey = " + tls.keyPath + "\nsslVersionMin = TLSv1.3\n"}};
    spec.argv = {"stunnel4", "{dir}/stunnel.conf"};
    spec.runAsUser = "nobody";
    return spec;
}

} // namespace ztest
