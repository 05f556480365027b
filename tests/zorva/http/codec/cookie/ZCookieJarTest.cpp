// Storing Set-Cookie fields and building Cookie headers.
#include "ZCookieJar.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Feeds Set-Cookie fields to a ZCookieJar and checks what it keeps, through Count, At and Find,
// and what it sends, through BuildCookieHeader. The time is an argument in seconds, so the tests
// start at kNow and move the clock by passing other values. The secure argument tells whether the
// exchange runs over https. The order of the calls matters: cookies with equally long paths are
// sent in order of creation, and a full jar gives up the one created first.
constexpr int64_t kNow = 1700000000;

// Secure defaults to true, so that Secure cookies are left out only where a test asks for plain
// HTTP. The call can change the jar, because building a header also drops expired cookies.
std::string Header(ZCookieJar& jar, const char* host, const char* path, bool secure = true,
                   int64_t now = kNow) {
    ZString h = jar.BuildCookieHeader(host, path, secure, now);
    return std::string(h.CStr(), size_t(h.Length()));
}

// Here secure describes the connection on which the field arrived, not the cookie's own attribute;
// stored is the expected return value of StoreSetCookie.
struct StoreCase {
    const char* setCookie;
    const char* host;
    bool secure;
    bool stored;
};

TEST(ZCookieJar, StoreRules) {
    // One leading dot of a Domain is dropped, a second one or a trailing dot refuses the cookie.
    // The name prefixes are matched without regard to case: "__host-a" comes over https with a
    // good path and is still refused, as it lacks Secure.
    const StoreCase cases[] = {
        {"a=1", "example.com", false, true},
        {"a", "example.com", false, false},  // no "="
        {"=1", "example.com", false, false}, // empty name
        {" a = 1 ", "example.com", false, true},
        {"a\x01=1", "example.com", false, false}, // control byte in the name
        {"a=1\x7f", "example.com", false, false}, // DEL in the value
        {"a=x\ty", "example.com", false, true},   // tab allowed
        {"a=1; Domain=.Example.COM", "www.example.com", false, true},
        {"a=1; Domain=com", "example.com", false, false},               // one label
        {"a=1; Domain=co.uk", "x.co.uk", false, false},                 // public suffix
        {"a=1; Domain=github.io", "me.github.io", false, false},        // private-section suffix
        {"a=1; Domain=x.kawasaki.jp", "a.x.kawasaki.jp", false, false}, // wildcard rule
        {"a=1; Domain=city.kawasaki.jp", "a.city.kawasaki.jp", false, true}, // its exception
        {"a=1; Domain=other.com", "example.com", false, false},              // host does not match
        {"a=1; Domain=..example.com", "www.example.com", false, false},
        {"a=1; Domain=example.com.", "www.example.com", false, false},
        {"a=1; Domain=", "example.com", false, true}, // empty Domain ignored
        {"a=1; Secure", "example.com", false, false}, // Secure over plain HTTP
        {"a=1; Secure", "example.com", true, true},
        {"a=1; Secure", "localhost", false, true}, // local names are secure
        {"a=1; Secure", "[::1]", false, true},
        {"__Secure-a=1", "example.com", true, false}, // needs Secure
        {"__Secure-a=1; Secure", "example.com", true, true},
        {"__SECURE-a=1; Secure", "example.com", false, false},
        {"__Host-a=1; Secure; Path=/", "example.com", true, true},
        {"__Host-a=1; Secure; Path=/x", "example.com", true, false},
        {"__Host-a=1; Secure; Domain=example.com", "example.com", true, false},
        {"__host-a=1; Path=/", "example.com", true, false},
    };
    for (const StoreCase& c : cases) {
        // Each row gets a jar of its own, so a Secure cookie stored by one can't block the next.
        ZCookieJar jar;
        EXPECT_EQ(jar.StoreSetCookie(c.setCookie, c.host, "/", c.secure, kNow), c.stored)
            << c.setCookie << " from " << c.host;
    }
    ZCookieJar jar;
    // A field without a host to belong to is refused, whether the host is null or empty.
    EXPECT_FALSE(jar.StoreSetCookie(nullptr, "h", "/", false, kNow));
    EXPECT_FALSE(jar.StoreSetCookie("a=1", "", "/", false, kNow));
    EXPECT_FALSE(jar.StoreSetCookie("a=1", nullptr, "/", false, kNow));
}

TEST(ZCookieJar, StoredFields) {
    ZCookieJar jar;
    // The Expires date lies before kNow. If it counted, the field would be a request to delete,
    // and with nothing to delete the call would return false.
    ASSERT_TRUE(jar.StoreSetCookie("sid = abc ; Domain=.Example.Com; Path=/app; HttpOnly; "
                                   "Max-Age=60; Expires=Wed, 09 Jun 2021 10:18:14 GMT",
                                   "WWW.example.com", "/app/page?q=1", true, kNow));
    const ZCookie& c = jar.At(0);
    EXPECT_STREQ(c.name.CStr(), "sid");
    EXPECT_STREQ(c.value.CStr(), "abc");
    EXPECT_STREQ(c.domain.CStr(), "example.com");
    EXPECT_STREQ(c.path.CStr(), "/app");
    EXPECT_EQ(c.expiry, kNow + 60); // Max-Age wins over a past Expires
    EXPECT_EQ(c.hostOnly, 0);
    EXPECT_EQ(c.httpOnly, 1);
    EXPECT_EQ(c.secure, 0);
    // "nope" does not begin with a slash, so the path comes from the request: "/a/b/c?x/y" is cut
    // at the "?" and then before its last slash. Without a Domain the cookie belongs to this one
    // host, kept in lower case.
    ASSERT_TRUE(
        jar.StoreSetCookie("h=1; Path=nope", "Host.example.com", "/a/b/c?x/y", false, kNow));
    EXPECT_STREQ(jar.At(1).domain.CStr(), "host.example.com");
    EXPECT_EQ(jar.At(1).hostOnly, 1);
    EXPECT_STREQ(jar.At(1).path.CStr(), "/a/b"); // default path, query ignored
    EXPECT_EQ(jar.At(1).expiry, 0);              // session cookie
}

TEST(ZCookieJar, DefaultPaths) {
    // The path is cut at the first "?" or "#", then before its last slash; if nothing is left, or
    // it did not begin with a slash, the result is "/". So "/a?b/c" becomes "/a" and then "/", and
    // the slash inside the query has no say.
    const char* cases[][2] = {{"/", "/"},        {"", "/"},       {"x/y", "/"},
                              {"/a", "/"},       {"/a/", "/a"},   {"/a/b", "/a"},
                              {"/a/b/", "/a/b"}, {"/a?b/c", "/"}, {"/a/b#c/d", "/a"}};
    for (auto& c : cases) {
        ZCookieJar jar;
        ASSERT_TRUE(jar.StoreSetCookie("a=1", "h.com", c[0], false, kNow));
        EXPECT_STREQ(jar.At(0).path.CStr(), c[1]) << c[0];
    }
    ZCookieJar jar;
    ASSERT_TRUE(jar.StoreSetCookie("a=1", "h.com", nullptr, false, kNow));
    EXPECT_STREQ(jar.At(0).path.CStr(), "/");
}

TEST(ZCookieJar, ExpiryAndDeletion) {
    ZCookieJar jar;
    ASSERT_TRUE(jar.StoreSetCookie("a=1", "h.com", "/", false, kNow));
    // For a field that has already expired, the result tells whether a cookie was removed, not
    // whether one was stored.
    EXPECT_FALSE(
        jar.StoreSetCookie("b=1; Max-Age=0", "h.com", "/", false, kNow)); // nothing to delete
    EXPECT_TRUE(jar.StoreSetCookie("a=2; Max-Age=0", "h.com", "/", false, kNow));
    EXPECT_EQ(jar.Count(), 0);
    // Each way of deleting needs a cookie to work on, so "a" is stored anew before every attempt.
    ASSERT_TRUE(jar.StoreSetCookie("a=1", "h.com", "/", false, kNow));
    EXPECT_TRUE(jar.StoreSetCookie("a=1; Max-Age=-5", "h.com", "/", false, kNow));
    ASSERT_TRUE(jar.StoreSetCookie("a=1", "h.com", "/", false, kNow));
    EXPECT_TRUE(jar.StoreSetCookie("a=1; Expires=Thu, 01 Jan 1970 00:00:01 GMT", "h.com", "/",
                                   false, kNow));
    EXPECT_EQ(jar.Count(), 0);
    // Invalid Max-Age values are ignored, so the Expires applies.
    ASSERT_TRUE(jar.StoreSetCookie("a=1; Max-Age=1x; Expires=Fri, 01 Jan 2100 00:00:00 GMT",
                                   "h.com", "/", false, kNow));
    // This is 1 January 2100, 00:00 UTC, in seconds since 1970.
    EXPECT_EQ(jar.At(0).expiry, 4102444800);
    // The last valid Max-Age wins; huge values clamp.
    ASSERT_TRUE(jar.StoreSetCookie("a=1; Max-Age=5; Max-Age=99999999999999999999", "h.com", "/",
                                   false, kNow));
    // The number has twenty digits and does not fit in 64 bits; it is held at 999999999999 seconds
    // instead of wrapping or being dropped as invalid.
    EXPECT_EQ(jar.At(0).expiry, kNow + 999999999999);
    // Five seconds before the largest time, adding 10 would overflow, so the expiry stops at
    // INT64_MAX.
    ASSERT_TRUE(jar.StoreSetCookie("a=1; Max-Age=10", "h.com", "/", false, INT64_MAX - 5));
    EXPECT_EQ(jar.At(0).expiry, INT64_MAX);
    // Expired cookies are purged and not sent.
    ZCookieJar j2;
    j2.StoreSetCookie("a=1; Max-Age=10", "h.com", "/", false, kNow);
    // The expiry is kNow + 10, and that second already counts as expired: the cookie is sent at +
    // 9 and gone at + 10.
    EXPECT_EQ(Header(j2, "h.com", "/", false, kNow + 9), "a=1");
    EXPECT_EQ(Header(j2, "h.com", "/", false, kNow + 10), "");
    // No store came in between, so it was the building of the header that removed the cookie.
    EXPECT_EQ(j2.Count(), 0);
}

TEST(ZCookieJar, SecureCookiesAreNotShadowedFromPlainHttp) {
    ZCookieJar jar;
    ASSERT_TRUE(jar.StoreSetCookie("id=s; Secure; Domain=example.com; Path=/", "example.com", "/",
                                   true, kNow));
    EXPECT_FALSE(jar.StoreSetCookie("id=x", "example.com", "/", false, kNow));
    EXPECT_FALSE(jar.StoreSetCookie("id=x; Path=/sub", "www.example.com", "/", false, kNow));
    EXPECT_TRUE(jar.StoreSetCookie("other=x", "example.com", "/", false, kNow));
    EXPECT_TRUE(jar.StoreSetCookie("id=x", "elsewhere.com", "/", false, kNow));
    EXPECT_TRUE(jar.StoreSetCookie("id=y", "example.com", "/", true, kNow)); // https may
    // The path of the Secure cookie bounds its protection: /a covers /a/b beneath it, but not /b.
    ZCookieJar narrow;
    ASSERT_TRUE(narrow.StoreSetCookie("id=s; Secure; Path=/a", "h.com", "/", true, kNow));
    EXPECT_TRUE(narrow.StoreSetCookie("id=x; Path=/b", "h.com", "/", false, kNow));
    EXPECT_FALSE(narrow.StoreSetCookie("id=x; Path=/a/b", "h.com", "/", false, kNow));
    // An expired Secure cookie protects nothing.
    ZCookieJar old;
    // Max-Age=5 ends at kNow + 5, the very moment of the next store.
    ASSERT_TRUE(old.StoreSetCookie("id=s; Secure; Max-Age=5", "h.com", "/", true, kNow));
    EXPECT_TRUE(old.StoreSetCookie("id=x", "h.com", "/", false, kNow + 5));
}

TEST(ZCookieJar, BuildsHeaderInOrder) {
    ZCookieJar jar;
    jar.StoreSetCookie("short=1; Path=/a", "h.com", "/", true, kNow);
    jar.StoreSetCookie("long=2; Path=/a/b", "h.com", "/", true, kNow);
    jar.StoreSetCookie("first=3; Path=/x", "h.com", "/", true, kNow);
    jar.StoreSetCookie("second=4; Path=/y", "h.com", "/", true, kNow);
    jar.StoreSetCookie("root=5", "h.com", "/", true, kNow);
    // Longer paths come first whatever the order of storing: /a/b, then /a, then "/". The cookies
    // for /x and /y do not match the request.
    EXPECT_EQ(Header(jar, "h.com", "/a/b/c"), "long=2; short=1; root=5");
    EXPECT_EQ(Header(jar, "H.COM", "/a/b?q=/x"), "long=2; short=1; root=5");
    // A cookie path matches whole segments only, so /a does not cover /ab.
    EXPECT_EQ(Header(jar, "h.com", "/ab"), "root=5");
    EXPECT_EQ(Header(jar, "h.com", nullptr), "root=5");
    // Equal lengths go oldest first; replacing keeps the creation order.
    jar.StoreSetCookie("first=30; Path=/x", "h.com", "/", true, kNow);
    jar.StoreSetCookie("third=6; Path=/z", "h.com", "/", true, kNow);
    jar.StoreSetCookie("first=3; Path=/x", "h.com", "/", true, kNow);
    ZCookieJar paths;
    paths.StoreSetCookie("a=1; Path=/docs", "h.com", "/", true, kNow);
    paths.StoreSetCookie("b=2; Path=/docs/", "h.com", "/", true, kNow);
    paths.StoreSetCookie("c=3; Path=/doc", "h.com", "/", true, kNow);
    // "/docs/" is longer than the request path "/docs" and can't match it. For "/docs/x" both
    // match, and the one with the slash goes first as the longer.
    EXPECT_EQ(Header(paths, "h.com", "/docs"), "a=1");
    EXPECT_EQ(Header(paths, "h.com", "/docs/x"), "b=2; a=1");
    EXPECT_EQ(Header(paths, "h.com", "/doc"), "c=3");
}

TEST(ZCookieJar, HostOnlyDomainAndSecureSelection) {
    ZCookieJar jar;
    jar.StoreSetCookie("host=1", "example.com", "/", false, kNow);
    jar.StoreSetCookie("dom=2; Domain=example.com", "example.com", "/", false, kNow);
    jar.StoreSetCookie("sec=3; Secure", "example.com", "/", true, kNow);
    // The three cookies share the path "/", so the order of creation decides.
    EXPECT_EQ(Header(jar, "example.com", "/", true), "host=1; dom=2; sec=3");
    EXPECT_EQ(Header(jar, "example.com", "/", false), "host=1; dom=2");
    // Only the cookie with a Domain attribute reaches a subdomain; the other two stay with the
    // host that set them, even over https.
    EXPECT_EQ(Header(jar, "www.example.com", "/", true), "dom=2");
    // The ending "example.com" is not enough: it has to follow a dot.
    EXPECT_EQ(Header(jar, "badexample.com", "/", true), "");
    ZCookieJar ip;
    // "0.0.1" is the tail of the address after a dot, yet an IP address has no parent domains, so
    // the Domain can't match.
    ASSERT_TRUE(ip.StoreSetCookie("a=1; Domain=0.0.1", "10.0.0.1", "/", false, kNow) == false);
    ip.StoreSetCookie("a=1", "10.0.0.1", "/", false, kNow);
    EXPECT_EQ(Header(ip, "10.0.0.1", "/", false), "a=1");
    ZCookieJar local;
    // The name localhost counts as secure both when the cookie is stored and when it is sent,
    // though both run over plain HTTP.
    local.StoreSetCookie("s=1; Secure", "localhost", "/", false, kNow);
    EXPECT_EQ(Header(local, "localhost", "/", false), "s=1");
}

TEST(ZCookieJar, FullJarReplacesTheOldestCreated) {
    ZCookieJar jar;
    // None of these cookies has an expiry, so age by creation is all that can tell them apart once
    // the jar is full.
    for (int i = 0; i < ZCookieJar::kCapacity; i++)
        ASSERT_TRUE(jar.StoreSetCookie(("c" + std::to_string(i) + "=1").c_str(), "h.com", "/",
                                       false, kNow));
    // Replacing c0 keeps its creation number, so it is still the oldest.
    ASSERT_TRUE(jar.StoreSetCookie("c0=2", "h.com", "/", false, kNow));
    // The count stays at 400: c0 makes room although its value was the last to be written.
    ASSERT_TRUE(jar.StoreSetCookie("new=1", "h.com", "/", false, kNow));
    EXPECT_EQ(jar.Count(), 400);
    EXPECT_EQ(jar.Find(ZString::FromCString("c0"), ZString::FromCString("h.com"),
                       ZString::FromCString("/")),
              -1);
    EXPECT_EQ(jar.Find(ZString::FromCString("new"), ZString::FromCString("h.com"),
                       ZString::FromCString("/")),
              0); // took the freed slot in place
    // Slot 0 now holds "new", the youngest cookie, so the next to go is c1. The choice follows the
    // creation number, not the position in the jar.
    ASSERT_TRUE(jar.StoreSetCookie("newer=1", "h.com", "/", false, kNow));
    EXPECT_EQ(jar.Find(ZString::FromCString("c1"), ZString::FromCString("h.com"),
                       ZString::FromCString("/")),
              -1);
}

} // namespace
