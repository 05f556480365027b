// The maker's addresses: its web sites, the update server and the domains
// that may serve downloads. Kept here only, so the update check, the web
// shell and the about data agree; change them in this one place.
#pragma once

namespace ZMakerEndpoints {

// Official sites (https, ending in "/"): the Chinese site, which also hosts
// a page per product under "<site><app id>", and the English site.
inline constexpr const char kSiteZh[] = "https://www.brenlow.cn/";
inline constexpr const char kSiteEn[] = "https://www.brenlow.com/";
// The Chinese site's host, as app ids are read back from its URLs.
inline constexpr const char kSiteHost[] = "www.brenlow.cn";
// Product sites in English are "https://" + app id + kAppDomain.
inline constexpr const char kAppDomain[] = ".brenlow.com";
// The label of kAppDomain that sits between the app id and the suffix.
inline constexpr const char kAppDomainLabel[] = "brenlow";
// The update server (scheme and authority, no trailing "/").
inline constexpr const char kUpdateBase[] = "https://update.brenlow.cn";
// Download links must name one of these hosts or a subdomain of one.
inline constexpr const char* const kDownloadDomains[] = {"download.brenlow.com", "dl.brenlow.cn"};
inline constexpr int kDownloadDomainCount = 2;
// The app id used when a caller's is not valid.
inline constexpr const char kDefaultAppId[] = "brenlow";
// The maker's folder in the local application-data folder.
inline constexpr const char kMakerFolder[] = "Brenlow";

} // namespace ZMakerEndpoints
