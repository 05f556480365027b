/*
 * Describes an SMTP sink to the test harness and reads back what it received. AiosmtpdSpec turns
 * the options into a JSON configuration, placed next to the Python script in the server's folder;
 * the mail folder there is the way back. AiosmtpdDeliveries walks that folder's numbered .eml and
 * .json pairs, taking the envelope apart with a small reader fitted to the sink's own output
 * rather than to JSON in general.
 */
#include "ZTestAiosmtpd.h"

#include "ZTestSupport.h"

#include <cstdio>

namespace ztest {

namespace {

// Escapes the quote and the backslash and nothing else, so the text must hold no control
// characters: JSON forbids them raw.
std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string Object(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string out = "{";
    for (size_t i = 0; i < pairs.size(); i++)
        out += (i ? ", " : "") + Quoted(pairs[i].first) + ": " + Quoted(pairs[i].second);
    return out + "}";
}

std::string List(const std::vector<std::string>& items) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); i++)
        out += (i ? ", " : "") + Quoted(items[i]);
    return out + "]";
}

// The value of "key": "..." or "key": true/false in one flat JSON object
// written by the sink (json.dump, no escapes beyond \" and \\ expected).
std::string JsonText(const std::string& json, const std::string& key) {
    size_t at = json.find("\"" + key + "\": ");
    if (at == std::string::npos) return "";
    // Skips the key with its two quotes, the colon and the space: for "tls" that is 3 + 4 = 7
    // characters, which lands on the first character of the value.
    at += key.size() + 4;
    // A bare value such as true runs to the next comma or closing brace.
    if (json[at] != '"') return json.substr(at, json.find_first_of(",}", at) - at);
    std::string out;
    for (size_t i = at + 1; i < json.size() && json[i] != '"'; i++) {
        if (json[i] == '\\' && i + 1 < json.size()) i++;
        out += json[i];
    }
    return out;
}

std::vector<std::string> JsonList(const std::string& json, const std::string& key) {
    std::vector<std::string> out;
    size_t at = json.find("\"" + key + "\": [");
    if (at == std::string::npos) return out;
    size_t end = json.find(']', at);
    // Starts at the opening bracket and hops from one opening quote to the next; an empty list
    // ends at once, as the next quote, if any, lies past the closing bracket.
    for (size_t i = json.find('"', at + key.size() + 4); i < end; i = json.find('"', i + 1)) {
        size_t close = json.find('"', i + 1);
        out.push_back(json.substr(i + 1, close - i - 1));
        i = close;
    }
    return out;
}

} // namespace

ServerSpec AiosmtpdSpec(const AiosmtpdOptions& o) {
    bool tls = !o.tlsCertificate.empty();
    std::string config =
        "{\"port\": {port}, \"users\": " + Object(o.users) +
        ", \"mechanisms\": " + List(o.mechanisms) + ", \"token\": " + Quoted(o.xoauth2Token) +
        ", \"rcpt\": " + Object(o.rcptReplies) + ", \"authReply\": " + Quoted(o.authReply) +
        ", \"authRequireTls\": " + (o.authRequireTls ? "true" : "false") +
        ", \"authRequired\": " + (o.authRequired ? "true" : "false") +
        ", \"implicitTls\": " + (o.implicitTls ? "true" : "false") +
        ", \"smtpUtf8\": " + (o.smtpUtf8 ? "true" : "false");
    // Without a limit the key is left out, so the sink keeps its own default.
    if (o.sizeLimit > 0) config += ", \"sizeLimit\": " + std::to_string(o.sizeLimit);
    if (tls) config += ", \"cert\": \"{dir}/tls.pem\", \"key\": \"{dir}/tls.key\"";
    config += "}\n";
    std::string script;
    ReadFile(SourceDir() + "/tests/support/aiosmtpd_sink.py", &script);
    ServerSpec spec;
    spec.name = "aiosmtpd";
    spec.argv = {"/usr/bin/python3", "{dir}/aiosmtpd_sink.py", "{dir}/sink.json"};
    spec.files = {{"aiosmtpd_sink.py", script}, {"sink.json", config}};
    if (tls) spec.files.push_back({"tls.pem", o.tlsCertificate});
    if (tls) spec.files.push_back({"tls.key", o.tlsKey});
    spec.folders = {"mail"};
    spec.runAsUser = "nobody";
    return spec;
}

std::vector<SmtpDelivery> AiosmtpdDeliveries(const TestServer& server) {
    return AiosmtpdDeliveries(server.Dir());
}

std::vector<SmtpDelivery> AiosmtpdDeliveries(const std::string& serverDir) {
    std::vector<SmtpDelivery> out;
    // Numbering starts at 0001, and the first number without an .eml file ends the list, so a gap
    // hides what follows.
    for (int n = 1;; n++) {
        char base[16];
        snprintf(base, sizeof base, "mail/%04d", n);
        SmtpDelivery d;
        std::string meta;
        std::string path = serverDir + "/" + base;
        if (!ReadFile(path + ".eml", &d.message)) break;
        ReadFile(path + ".json", &meta);
        d.mailFrom = JsonText(meta, "mailFrom");
        d.rcptTos = JsonList(meta, "rcptTos");
        d.mailOptions = JsonList(meta, "mailOptions");
        d.user = JsonText(meta, "user");
        d.mechanism = JsonText(meta, "mechanism");
        d.tls = JsonText(meta, "tls") == "true";
        out.push_back(d);
    }
    return out;
}

} // namespace ztest
