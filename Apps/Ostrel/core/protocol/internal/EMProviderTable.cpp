// Domains and server names as the providers publish them for mail clients.
// The "custom" row names no hosts: detection fills them from the address.
#include "EMProviderTable.h"

#include <cstring>

namespace {

// A port, in spite of its name: the SMTP port where TLS starts with the first byte. Each row that
// uses it pairs it with kTls, and the two must change together, since a client waiting for a plain
// greeting on this port would get none.
constexpr uint16_t kSsl = 465;
// The SMTP port that begins in clear text and is raised by STARTTLS, so its rows, outlook and
// icloud, carry kStartTls. With kTls the client would open a handshake while the server expects
// plain SMTP.
constexpr uint16_t kSubmission = 587;
// The security values of the column right after the port. They describe sending only: the outlook
// row has kStartTls for its SMTP host, which says nothing about how its IMAP host is reached.
constexpr int32_t kTls = 0;
constexpr int32_t kStartTls = 1;
// Shared by the rows 163, 126, yeah and 188, so an edit here changes all four; qiye163 has a note
// of its own. It tells the user to turn on IMAP/SMTP on the web page and to enter the client
// authorization code as the password.
constexpr char kNetEaseNote[] = "需在网页端开启 IMAP/SMTP 服务并填写客户端授权密码";

} // namespace

// clang-format off
const EMProviderRow kEMProviderRows[kEMProviderSlots] = {
    {"qq", "腾讯 QQ 邮箱", "qq.com", "imap.qq.com", "smtp.qq.com", kSsl, kTls, 0,
     "请使用 QQ 邮箱 16 位客户端授权码登录"},
    {"exmail", "腾讯企业邮箱 (Exmail)", "exmail.qq.com", "imap.exmail.qq.com", "smtp.exmail.qq.com",
     kSsl, kTls, 0, "支持企业微信安全绑定与客户端专用密码"},
    {"163", "网易 163 免费邮", "163.com", "imap.163.com", "smtp.163.com", kSsl, kTls, 0, kNetEaseNote},
    {"126", "网易 126 免费邮", "126.com", "imap.126.com", "smtp.126.com", kSsl, kTls, 0, kNetEaseNote},
    {"yeah", "网易 yeah.net 免费邮", "yeah.net", "imap.yeah.net", "smtp.yeah.net", kSsl, kTls, 0,
     kNetEaseNote},
    {"188", "网易 188 财富邮", "188.com", "imap.188.com", "smtp.188.com", kSsl, kTls, 0, kNetEaseNote},
    {"qiye163", "网易企业邮箱", "qiye.163.com", "imap.qiye.163.com", "smtp.qiye.163.com", kSsl, kTls,
     0, "网易企业邮 SSL 加密收发"},
    {"aliyun", "阿里云邮箱", "aliyun.com", "imap.aliyun.com", "smtp.aliyun.com", kSsl, kTls, 0,
     "阿里云个人邮箱 SSL 加密收发"},
    {"qiyealiyun", "阿里企业邮箱", "qiye.aliyun.com", "imap.qiye.aliyun.com", "smtp.qiye.aliyun.com",
     kSsl, kTls, 0, "阿里企业邮箱 SSL 加密收发"},
    {"sina", "新浪邮箱", "sina.com", "imap.sina.com", "smtp.sina.com", kSsl, kTls, 0,
     "需在新浪邮箱网页端开启 IMAP/POP3 服务与客户端授权码"},
    {"vipsina", "新浪 VIP 邮箱", "vip.sina.com", "imap.vip.sina.com", "smtp.vip.sina.com", kSsl,
     kTls, 0, "新浪 VIP 邮箱 SSL 加密收发"},
    {"sohu", "搜狐邮箱", "sohu.com", "imap.sohu.com", "smtp.sohu.com", kSsl, kTls, 0,
     "需在搜狐邮箱开启 IMAP/SMTP 并使用独立密码"},
    {"139", "中国移动 139 邮箱", "139.com", "imap.139.com", "smtp.139.com", kSsl, kTls, 0,
     "需在 139 邮箱设置中开启 IMAP/SMTP 服务并获取授权码"},
    {"189", "中国电信 189 邮箱", "189.cn", "imap.189.cn", "smtp.189.cn", kSsl, kTls, 0,
     "需在 189 邮箱开启 IMAP/SMTP 服务并填写授权码"},
    {"wo", "中国联通沃邮箱", "wo.cn", "imap.wo.cn", "smtp.wo.cn", kSsl, kTls, 0,
     "中国联通沃邮箱 SSL 加密收发"},
    {"tom", "TOM 邮箱", "tom.com", "imap.tom.com", "smtp.tom.com", kSsl, kTls, 0,
     "TOM 个人与 VIP 邮箱 SSL 加密收发"},
    {"21cn", "21CN 邮箱", "21cn.com", "imap.21cn.com", "smtp.21cn.com", kSsl, kTls, 0,
     "21CN 邮箱 SSL 加密收发"},
    {"feishu", "飞书邮箱 (Feishu Mail)", "feishu.cn", "imap.feishu.cn", "smtp.feishu.cn", kSsl, kTls,
     0, "需在飞书邮箱设置中生成三方客户端专用密码"},
    {"263", "263 企业邮箱", "263.net", "imap.263.net", "smtp.263.net", kSsl, kTls, 0,
     "263 企业邮箱 SSL 加密收发"},
    {"coremail", "Coremail 论客企业邮", "icoremail.net", "imap.icoremail.net", "smtp.icoremail.net",
     kSsl, kTls, 0, "Coremail 企业邮客户端专用密码登录"},
    {"gmail", "Google Gmail", "gmail.com", "imap.gmail.com", "smtp.gmail.com", kSsl, kTls, 0,
     "请填写 Google 16 位应用专用密码 (如网络受限请配置代理)"},
    {"outlook", "Microsoft Outlook / Hotmail", "outlook.com", "outlook.office365.com",
     "smtp-mail.outlook.com", kSubmission, kStartTls, 0, "支持 Outlook / Hotmail / Live / Office 365"},
    {"icloud", "Apple iCloud Mail", "icloud.com", "imap.mail.me.com", "smtp.mail.me.com", kSubmission,
     kStartTls, 0, "请在 appleid.apple.com 登录后生成 App 专用密码 (App-Specific Password) 再填写"},
    {"yahoo", "Yahoo Mail (雅虎邮箱)", "yahoo.com", "imap.mail.yahoo.com", "smtp.mail.yahoo.com",
     kSsl, kTls, 0, "需在 Yahoo 账号安全设置中生成应用专用密码"},
    {"aol", "AOL Mail", "aol.com", "imap.aol.com", "smtp.aol.com", kSsl, kTls, 0,
     "AOL Mail SSL 加密收发"},
    {"zoho", "Zoho Mail", "zoho.com", "imap.zoho.com", "smtp.zoho.com", kSsl, kTls, 0,
     "Zoho Mail 国际版 SSL 加密收发"},
    {"zohocn", "Zoho Mail (中国站)", "zoho.com.cn", "imap.zoho.com.cn", "smtp.zoho.com.cn", kSsl,
     kTls, 0, "Zoho Mail 中国区 SSL 加密收发"},
    {"gmx", "GMX Mail", "gmx.net", "imap.gmx.net", "mail.gmx.net", kSsl, kTls, 0,
     "GMX Mail SSL 加密收发"},
    {"mailcom", "mail.com", "mail.com", "imap.mail.com", "smtp.mail.com", kSsl, kTls, 0,
     "mail.com SSL 加密收发"},
    {"yandex", "Yandex Mail", "yandex.com", "imap.yandex.com", "smtp.yandex.com", kSsl, kTls, 0,
     "Yandex Mail 应用专用密码登录"},
    {"mailru", "Mail.ru", "mail.ru", "imap.mail.ru", "smtp.mail.ru", kSsl, kTls, 0,
     "Mail.ru SSL 加密收发"},
    {"fastmail", "Fastmail", "fastmail.com", "imap.fastmail.com", "smtp.fastmail.com", kSsl, kTls, 0,
     "Fastmail 应用专用密码登录"},
    {"custom", "自定义企业邮", "", "", "", kSsl, kTls, 3,
     "支持任意标准 IMAP4rev1 / POP3 / SMTP 企业域名邮箱"},
};

// Further mail domains of the providers above. Each entry names a row id instead of repeating
// hosts, so googlemail.com leads to the gmail row and from there to imap.gmail.com, and a host
// change is made in one place. The id must equal a row's id byte for byte, because
// EMProviderRowById compares with case; a misspelt one finds no row. The array size is fixed by
// kEMProviderAliasCount: more entries than that do not compile, while fewer leave zeroed entries
// at the end, so the constant must change with the list.
const EMProviderAlias kEMProviderAliases[kEMProviderAliasCount] = {
    {"foxmail.com", "qq"},        {"vip.qq.com", "qq"},
    {"vip.163.com", "163"},
    {"vip.126.com", "126"},
    {"ym.163.com", "qiye163"},
    {"aliyun.cn", "aliyun"},
    {"sina.cn", "sina"},          {"sina.com.cn", "sina"},
    {"vip.sina.cn", "vipsina"},
    {"vip.sohu.com", "sohu"},     {"sogou.com", "sohu"},
    {"vip.tom.com", "tom"},       {"163.net", "tom"},
    {"21cn.net", "21cn"},
    {"larksuite.com", "feishu"},
    {"x263.net", "263"},
    {"googlemail.com", "gmail"},
    {"hotmail.com", "outlook"},   {"hotmail.co.uk", "outlook"}, {"hotmail.fr", "outlook"},
    {"live.com", "outlook"},      {"live.cn", "outlook"},       {"msn.com", "outlook"},
    {"windowslive.com", "outlook"},
    {"me.com", "icloud"},         {"mac.com", "icloud"},
    {"ymail.com", "yahoo"},       {"rocketmail.com", "yahoo"},  {"yahoo.co.uk", "yahoo"},
    {"yahoo.fr", "yahoo"},        {"yahoo.de", "yahoo"},        {"yahoo.ca", "yahoo"},
    {"yahoo.com.hk", "yahoo"},
    {"zohomail.com", "zoho"},
    {"gmx.de", "gmx"},            {"gmx.at", "gmx"},            {"gmx.ch", "gmx"},
    {"gmx.eu", "gmx"},
    {"email.com", "mailcom"},     {"usa.com", "mailcom"},
    {"yandex.ru", "yandex"},      {"ya.ru", "yandex"},          {"narod.ru", "yandex"},
    {"inbox.ru", "mailru"},       {"list.ru", "mailru"},        {"bk.ru", "mailru"},
    {"fastmail.fm", "fastmail"},
};
// clang-format on

const EMProviderRow* EMProviderRowById(const char* id) {
    // strcmp must not be given null, so a null id is answered like an unknown one.
    if (!id) return nullptr;
    // The search runs in table order and stops at the first equal id, so a second row with the
    // same id would not be reached. Its bound is kEMProviderCount, while the array is sized by
    // kEMProviderSlots: a row placed at or after the count is not found by id, and every row
    // before it needs a non-null id. The pointer returned leads into the constant table, so it
    // stays valid while the program runs and must not be freed.
    for (int32_t i = 0; i < kEMProviderCount; i++)
        if (strcmp(kEMProviderRows[i].id, id) == 0) return &kEMProviderRows[i];
    // Also the answer for an id in another case, such as "QQ" for "qq", so callers must test for
    // null before they read a row.
    return nullptr;
}
