// URLs of the client, against python's urllib.parse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZHttpTestClient.h"
#include "ZHttpUrl.h"

namespace {

// Renders what ZHttpParseUrl makes of a URL as one line, "scheme host port target", or "reject",
// so that a whole parse is compared in a single string check. The first test lets python split the
// same URLs and print lines of that shape, then compares the two after lower-casing both. The
// second feeds malformed URLs, and a null pointer, straight to this helper.
std::string Parsed(const char* url) {
    ZHttpUrl u;
    if (!ZHttpParseUrl(url, &u)) return "reject";
    return std::string(u.https ? "https " : "http ") + u.host.CStr() + " " +
           std::to_string(u.port) + " " + u.target.CStr();
}

TEST(ZHttpParseUrl, AgreesWithUrllib) {
    const std::vector<std::string> urls = {
        "https://example.com",           "http://example.com/a/b?c=d#frag",
        "https://[::1]:8443/p?q#f",      "HTTPS://example.com:444/x",
        "http://example.com?only=query", "http://a.b.c:1/",
        "https://example.com:65535/z",   "http://example.com/#",
        "http://127.0.0.1:8080/x?y#z",   "https://Example.COM/Path",
    };
    std::string script = "import urllib.parse,sys\nfor u in sys.argv[1:]:\n"
                         " p=urllib.parse.urlsplit(u); t=p.path or '/'\n"
                         " t+= ('?'+p.query) if p.query else ''\n"
                         " print(p.scheme.lower(), p.hostname, p.port or (443 if "
                         "p.scheme.lower()=='https' else 80), t)\n";
    std::string cmd = "python3 -c \"" + script + "\"";
    // Single quotes keep the shell from acting on "?" and "#".
    for (const std::string& u : urls)
        cmd += " '" + u + "'";
    std::string out = ztest::Run(cmd);
    size_t at = 0;
    for (const std::string& u : urls) {
        size_t nl = out.find('\n', at);
        std::string expected = out.substr(at, nl - at);
        at = nl + 1;
        std::string ours = Parsed(u.c_str());
        // urllib lower-cases the host; ours keeps it as written.
        for (char& c : ours)
            c = char(tolower(c));
        for (char& c : expected)
            c = char(tolower(c));
        EXPECT_EQ(ours, expected) << u;
    }
}

TEST(ZHttpParseUrl, Rejects) {
    for (const char* bad : std::initializer_list<const char*>{
             "http://user@example.com/", "http://exa mple.com/", "http://example.com:0/",
             "http://example.com:65536/", "ftp://example.com/", "http://[::1/", "http://[::1]x/",
             "http://a\\b/", "http:///x", "http://example.com:12a/", "http://example.com:123456/",
             nullptr})
        EXPECT_EQ(Parsed(bad), "reject") << (bad ? bad : "null");
    std::string longHost = "http://" + std::string(254, 'a') + "/";
    EXPECT_EQ(Parsed(longHost.c_str()), "reject");
}

} // namespace
