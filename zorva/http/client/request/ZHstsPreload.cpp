// The built-in HSTS preload list: domains of large public services.
#include "ZHttpRedirect.h"

#include "ZHttpText.h"

namespace {

// A domain is written without a leading dot, because the match checks for the dot itself.
struct PreloadEntry {
    const char* domain;
    bool includeSubdomains;
};

// The order is free, since the search ends at any match and fails only after the last entry. A
// match makes the client rewrite http URLs to https, so a domain that does not serve HTTPS would
// become unreachable over plain http. With false only the name itself matches: "github.io" does,
// "user.github.io" does not. Changing such an entry to true would force HTTPS on every host below
// it.
const PreloadEntry kPreload[] = {
    {"google.com", true},
    {"gmail.com", true},
    {"googlemail.com", true},
    {"youtube.com", true},
    {"android.com", true},
    {"googleapis.com", true},
    {"gstatic.com", true},
    {"github.com", true},
    {"githubusercontent.com", true},
    {"gitlab.com", true},
    {"bitbucket.org", true},
    {"sourceforge.net", true},
    {"npmjs.com", true},
    {"npmjs.org", true},
    {"pypi.org", true},
    {"pythonhosted.org", true},
    {"crates.io", true},
    {"rubygems.org", true},
    {"nuget.org", true},
    {"packagist.org", true},
    {"golang.org", true},
    {"go.dev", true},
    {"docker.com", true},
    {"docker.io", true},
    {"cloudflare.com", true},
    {"cloudflare.net", true},
    {"fastly.net", true},
    {"akamai.net", true},
    {"akamaihd.net", true},
    {"amazonaws.com", true},
    {"cloudfront.net", true},
    {"azure.com", true},
    {"azureedge.net", true},
    {"windows.net", true},
    {"microsoft.com", true},
    {"live.com", true},
    {"outlook.com", true},
    {"office.com", true},
    {"office365.com", true},
    {"icloud.com", true},
    {"apple.com", true},
    {"mozilla.org", true},
    {"firefox.com", true},
    {"letsencrypt.org", true},
    {"digicert.com", true},
    {"sectigo.com", true},
    {"globalsign.com", true},
    {"entrust.net", true},
    {"godaddy.com", true},
    {"twitter.com", true},
    {"x.com", true},
    {"facebook.com", true},
    {"instagram.com", true},
    {"whatsapp.com", true},
    {"linkedin.com", true},
    {"reddit.com", true},
    {"wikipedia.org", true},
    {"wikimedia.org", true},
    {"bbc.co.uk", true},
    {"nytimes.com", true},
    {"theguardian.com", true},
    {"reuters.com", true},
    {"dropbox.com", true},
    {"box.com", true},
    {"paypal.com", true},
    {"stripe.com", true},
    {"yahoo.com", true},
    {"bing.com", true},
    {"duckduckgo.com", true},
    {"protonmail.com", true},
    {"proton.me", true},
    {"fastmail.com", true},
    {"zoho.com", true},
    {"tutanota.com", true},
    {"yandex.com", true},
    {"stackoverflow.com", true},
    {"stackexchange.com", true},
    {"medium.com", true},
    {"wordpress.com", true},
    {"tumblr.com", true},
    {"slack.com", true},
    {"zoom.us", true},
    {"discord.com", true},
    {"telegram.org", true},
    {"signal.org", true},
    {"twitch.tv", true},
    {"netflix.com", true},
    {"spotify.com", true},
    {"kernel.org", true},
    {"debian.org", true},
    {"ubuntu.com", true},
    {"archlinux.org", true},
    {"fedoraproject.org", true},
    {"gnu.org", true},
    {"apache.org", true},
    {"rust-lang.org", true},
    {"python.org", true},
    {"nodejs.org", true},
    {"gitlab.io", false},
    {"heroku.com", false},
    {"herokuapp.com", false},
    {"blogspot.com", false},
    {"pages.dev", false},
    {"netlify.app", false},
    {"vercel.app", false},
    {"readthedocs.io", false},
    {"appspot.com", false},
    {"web.app", false},
    {"firebaseapp.com", false},
    {"azurewebsites.net", false},
    {"github.io", false},
    {"cloudfunctions.net", false},
};

} // namespace

// Taken from the array's size, so it follows when entries are added or removed.
int32_t ZHstsPreloadCount() {
    return int32_t(sizeof kPreload / sizeof kPreload[0]);
}

// Expects a bare host without port or final dot; IsHstsHost removes one such dot before it calls
// this. An empty host matches nothing, and null is answered with false.
bool ZHstsPreloadMatch(const char* host) {
    if (!host) return false;
    int32_t n = ZString::StrLen(host);
    for (const PreloadEntry& e : kPreload) {
        int32_t d = ZString::StrLen(e.domain);
        if (n == d && ZHttpEqualNoCase(host, e.domain, d)) return true;
        if (e.includeSubdomains && n > d + 1 && host[n - d - 1] == '.' &&
            ZHttpEqualNoCase(host + n - d, e.domain, d))
            return true;
    }
    return false;
}
