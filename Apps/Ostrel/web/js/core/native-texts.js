// The native side's own texts (errors, job summaries, provider presets,
// the groups the store names) in English. The native side writes them in
// Chinese, many as printf templates: "%s" a text, "%d", "%u", "%llu" a
// number. A text is matched against the templates and written again in
// English with its values carried over; a value that is itself a native
// text is translated too (a send failure holds the SMTP error it began
// with). Keys are the exact native texts; the completeness test reads them
// from the native sources.

// {label} in an English form is the account form's own checkbox.
export const NATIVE_EN = {
  // Jobs and the network.
  '无法启动连接测试协程': 'The connection test could not start',
  '网络任务已取消': 'The network task was cancelled',
  '发送任务已取消': 'Sending was cancelled',
  '未配置邮件服务器地址': 'No mail server is set for this account',
  '服务器地址包含非法字符': 'The server name contains characters that are not allowed',
  'DNS 解析失败: %s': 'The server name could not be found (DNS): %s',
  '连接服务器超时: %s:%u (若访问受限请检查代理配置)': 'The server did not answer in time: %s:%u (behind a firewall? check the proxy settings)',
  'TLS 证书校验未通过 (code=60): %s (若为自签名内网邮局，请在账号设置中开启「允许自签名证书」)':
    'The server’s TLS certificate was not accepted (code=60): %s (for a server with a self-signed certificate, turn on “{label}” in the account’s advanced settings)',
  'TLS 安全握手失败 (code=35): %s:%u': 'The secure (TLS) handshake failed (code=35): %s:%u',
  '无法连接到服务器 %s:%u (code=%d)': 'Could not connect to the server %s:%u (code=%d)',
  'STARTTLS 升级前服务器发送了多余数据，连接已中止': 'The server sent unexpected data before STARTTLS; the connection was closed',
  'IMAP 服务器未返回有效 Greeting': 'The IMAP server did not send a valid greeting',
  'IMAP STARTTLS 服务器未返回有效 Greeting': 'The IMAP server (STARTTLS) did not send a valid greeting',
  'IMAP STARTTLS 被服务器拒绝 (%s)': 'The IMAP server refused STARTTLS (%s)',
  '126/163 邮箱不支持使用网页登录密码，请登录网页版【设置 -> POP3/SMTP/IMAP】开启服务并填写 16 位【客户端授权密码】(%s)':
    '126/163 mail does not accept the web login password: in the web mail, turn on the service under Settings -> POP3/SMTP/IMAP and enter the 16-character client authorisation password (%s)',
  'QQ 邮箱请使用网页版【设置 -> 账号 -> POP3/IMAP服务】生成的 16 位【授权码】登录 (%s)':
    'QQ Mail: log in with the 16-character authorisation code made in the web mail under Settings -> Account -> POP3/IMAP service (%s)',
  'IMAP 登录失败 (%s)，请检查邮箱密码或客户端授权码': 'IMAP login failed (%s): check the password or app password',
  '服务器不支持 %s 认证，未加密连接不会降级 (服务器支持: %s)': 'The server does not support %s authentication, and an unencrypted connection is not downgraded (the server supports: %s)',
  'SMTP STARTTLS Greeting 异常': 'The SMTP server (STARTTLS) sent an unexpected greeting',
  'SMTP Greeting 异常': 'The SMTP server sent an unexpected greeting',
  'SMTP EHLO 失败': 'SMTP EHLO failed',
  'SMTP STARTTLS 被拒绝': 'The SMTP server refused STARTTLS',
  'SMTP STARTTLS 后 EHLO 失败': 'SMTP EHLO after STARTTLS failed',
  'SMTP 登录认证失败': 'SMTP login failed',
  '，请检查邮箱密码或授权码': ': check the password or app password',
  'SMTP MAIL FROM 被拒绝': 'The SMTP server refused the sender (MAIL FROM)',
  'SMTP 收件人 %s 被拒绝': 'The SMTP server refused the recipient %s',
  'SMTP DATA 阶段失败': 'SMTP DATA failed',
  'SMTP 邮件正文投递失败': 'The SMTP server did not take the message',
  '%u 秒内无答复': 'no answer in %u seconds',
  '连接已断开，无答复': 'the connection closed without an answer',
  '%u 秒内服务器未接收数据': 'the server took no data for %u seconds',
  '，服务器可能已收下这封邮件，重发前请先确认': '; the server may have taken the message: check before sending it again',
  '邮件大小 %llu 字节超过服务器允许的 %llu 字节 (SIZE)，未发送': 'The message (%llu bytes) is larger than the server allows (%llu bytes, SIZE); it was not sent',
  'IMAP SELECT INBOX 被拒绝: %s': 'The IMAP server refused to open the inbox: %s',
  'IMAP UID SEARCH 被拒绝: %s': 'The IMAP server refused UID SEARCH: %s',
  '服务器返回的 UID 列表无效': 'the server’s UID list is not valid',
  'POP3 STARTTLS 服务器未返回 +OK Greeting': 'The POP3 server (STLS) did not send a +OK greeting',
  'POP3 STLS 被拒绝: %s': 'The POP3 server refused STLS: %s',
  'POP3 服务器未返回 +OK Greeting': 'The POP3 server did not send a +OK greeting',
  'POP3 USER 被拒绝: %s': 'The POP3 server refused the user name: %s',
  'POP3 密码/授权码认证失败: %s': 'POP3 login failed (password or app password): %s',
  'IMAP 收取中断 (连接断开或超时): 本次应收 %d 封，已完整收取并保存 %d 封':
    'The IMAP fetch was cut off (connection closed or timed out): %d messages were due, %d were fetched whole and kept',
  'IMAP 收取中断 (服务器断开连接: %s): 本次应收 %d 封，已完整收取并保存 %d 封':
    'The IMAP fetch was cut off (the server closed the connection: %s): %d messages were due, %d were fetched whole and kept',
  'IMAP 有 %d 封邮件未能收取，下次同步时再试 (%s): 本次应收 %d 封，已完整收取并保存 %d 封':
    'IMAP: %d messages could not be fetched and will be tried again at the next sync (%s): %d messages were due, %d were fetched whole and kept',
  '；未能收取: %s': '; not fetched: %s',
  '服务器的 FETCH 应答缺少 UID 或无法读取': 'The server’s FETCH answer has no UID or cannot be read',
  '服务器的 FETCH 应答没有邮件内容': 'The server’s FETCH answer brings no message body',
  '收取这封邮件时连接两次中断': 'The connection broke twice while this message was fetched',
  '邮件内容无法解析': 'The message cannot be read',
  'IMAP 服务器拒绝连接: %s': 'The IMAP server refused the connection: %s',
  'IMAP 登录被服务器拒绝 (%s)': 'The IMAP server refused the login (%s)',
  '连接断开或超时，服务器未答复': 'The connection closed or timed out before the server answered',
  'SMTP 服务器不支持国际化邮件地址 (SMTPUTF8)，无法发送到或来自 %s，邮件未发送':
    'The SMTP server does not take international addresses (SMTPUTF8), so nothing can be sent to or from %s; the message was not sent',
  'SMTP 服务器不支持国际化邮件地址 (SMTPUTF8)，邮件头含有非 ASCII 地址，邮件未发送':
    'The SMTP server does not take international addresses (SMTPUTF8), and the message’s headers hold a non-ASCII address; the message was not sent',
  'IMAP 收件箱已重新编号 (UIDVALIDITY 变化)，%s 失败，本地邮件未改动: %s': 'The IMAP inbox was renumbered (UIDVALIDITY changed) and %s failed; nothing stored here was changed: %s',
  'IMAP4rev1 (%s:%u) 认证与收件箱连接成功: 共 %d 封邮件': 'IMAP4rev1 (%s:%u): logged in and opened the inbox: %d messages',
  'IMAP4rev1 (%s:%u) 同步成功: 收件箱共 %d 封，新收取 %d 封邮件': 'IMAP4rev1 (%s:%u) synced: %d messages in the inbox, %d new fetched',
  'POP3 (%s:%u) 认证与收件箱连接成功: 共 %d 封邮件': 'POP3 (%s:%u): logged in and opened the inbox: %d messages',
  'POP3 (%s:%u) 同步成功: 收件箱共 %d 封，已收取最近 %d 封邮件': 'POP3 (%s:%u) synced: %d messages in the inbox, the latest %d fetched',
  'IMAP SELECT %s 被拒绝: %s': 'The IMAP server refused to open %s: %s',
  'IMAP STORE 被拒绝: %s': 'The IMAP server refused to set the flags: %s',
  'IMAP 复制或移动到 %s 失败，原邮件未删除: %s': 'Copying or moving to %s failed on the IMAP server; the original was not deleted: %s',
  'IMAP 文件夹的 UIDVALIDITY 已变化 (%u -> %u)，操作未执行': 'The IMAP folder’s UIDVALIDITY changed (%u -> %u); nothing was done on the server',
  'IMAP 文件夹名称包含非法字符': 'The IMAP folder name contains characters that are not allowed',
  '邮件已在服务器上标记删除，但该文件夹还有其他待删除的邮件，为免误删未执行 EXPUNGE，等待清除':
    'The message is marked deleted on the server, but other messages in that folder are marked too; to remove none by mistake, EXPUNGE was not sent and it waits to be cleared',
  'IMAP APPEND 到 %s 失败: %s': 'Saving to %s on the IMAP server failed (APPEND): %s',
  '连接与认证测试通过 (%s:%u)': 'Connected and logged in (%s:%u)',
  'SMTP 250 OK (%s): 已投递 %d 位收件人 (%u 字节 EML)': 'SMTP 250 OK (%s): delivered to %d recipients (%u bytes)',
  'SMTP 250 OK: 已投递 %d 位收件人 (%u 字节 EML)': 'SMTP 250 OK: delivered to %d recipients (%u bytes)',
  'IMAP4rev1 INBOX 同步完成: EXISTS=%d, FETCH=%d': 'IMAP4rev1 inbox synced: EXISTS=%d, FETCH=%d',
  'POP3 收取完成: STAT=%d, RETR=%d (保留服务器副本=%s)': 'POP3 fetched: STAT=%d, RETR=%d (copy kept on the server: %s)',
  '是': 'yes',
  '否': 'no',
  'PLAIN / LOGIN / CRAM-MD5 / SCRAM-SHA-256 / XOAUTH2 全部通过': 'PLAIN / LOGIN / CRAM-MD5 / SCRAM-SHA-256 / XOAUTH2 all passed',

  // Provider presets: names and notes.
  '需在网页端开启 IMAP/SMTP 服务并填写客户端授权密码': 'Turn on IMAP/SMTP in the web mail and use the client authorisation password',
  '腾讯 QQ 邮箱': 'Tencent QQ Mail',
  '请使用 QQ 邮箱 16 位客户端授权码登录': 'Log in with the 16-character QQ Mail authorisation code',
  '腾讯企业邮箱 (Exmail)': 'Tencent Exmail',
  '支持企业微信安全绑定与客户端专用密码': 'Supports WeCom secure binding and client-specific passwords',
  '网易 163 免费邮': 'NetEase 163 Mail',
  '网易 126 免费邮': 'NetEase 126 Mail',
  '网易 yeah.net 免费邮': 'NetEase yeah.net Mail',
  '网易 188 财富邮': 'NetEase 188 Mail',
  '网易企业邮箱': 'NetEase Enterprise Mail',
  '网易企业邮 SSL 加密收发': 'NetEase Enterprise Mail over SSL',
  '阿里云邮箱': 'Aliyun Mail',
  '阿里云个人邮箱 SSL 加密收发': 'Aliyun personal mail over SSL',
  '阿里企业邮箱': 'Alibaba Enterprise Mail',
  '阿里企业邮箱 SSL 加密收发': 'Alibaba Enterprise Mail over SSL',
  '新浪邮箱': 'Sina Mail',
  '需在新浪邮箱网页端开启 IMAP/POP3 服务与客户端授权码': 'Turn on IMAP/POP3 and the client authorisation code in the Sina web mail',
  '新浪 VIP 邮箱': 'Sina VIP Mail',
  '新浪 VIP 邮箱 SSL 加密收发': 'Sina VIP Mail over SSL',
  '搜狐邮箱': 'Sohu Mail',
  '需在搜狐邮箱开启 IMAP/SMTP 并使用独立密码': 'Turn on IMAP/SMTP in Sohu Mail and use the separate password',
  '中国移动 139 邮箱': 'China Mobile 139 Mail',
  '需在 139 邮箱设置中开启 IMAP/SMTP 服务并获取授权码': 'Turn on IMAP/SMTP in the 139 Mail settings and get an authorisation code',
  '中国电信 189 邮箱': 'China Telecom 189 Mail',
  '需在 189 邮箱开启 IMAP/SMTP 服务并填写授权码': 'Turn on IMAP/SMTP in 189 Mail and use the authorisation code',
  '中国联通沃邮箱': 'China Unicom Wo Mail',
  '中国联通沃邮箱 SSL 加密收发': 'China Unicom Wo Mail over SSL',
  'TOM 邮箱': 'TOM Mail',
  'TOM 个人与 VIP 邮箱 SSL 加密收发': 'TOM personal and VIP mail over SSL',
  '21CN 邮箱': '21CN Mail',
  '21CN 邮箱 SSL 加密收发': '21CN Mail over SSL',
  '飞书邮箱 (Feishu Mail)': 'Feishu Mail',
  '需在飞书邮箱设置中生成三方客户端专用密码': 'Make a third-party client password in the Feishu Mail settings',
  '263 企业邮箱': '263 Enterprise Mail',
  '263 企业邮箱 SSL 加密收发': '263 Enterprise Mail over SSL',
  'Coremail 论客企业邮': 'Coremail Enterprise Mail',
  'Coremail 企业邮客户端专用密码登录': 'Log in to Coremail with a client-specific password',
  '请填写 Google 16 位应用专用密码 (如网络受限请配置代理)': 'Use a 16-character Google app password (set a proxy if your network blocks Google)',
  '支持 Outlook / Hotmail / Live / Office 365': 'For Outlook / Hotmail / Live / Office 365',
  '请在 appleid.apple.com 登录后生成 App 专用密码 (App-Specific Password) 再填写': 'Log in at appleid.apple.com, make an app-specific password and use it here',
  'Yahoo Mail (雅虎邮箱)': 'Yahoo Mail',
  '需在 Yahoo 账号安全设置中生成应用专用密码': 'Make an app password in the Yahoo account security settings',
  'AOL Mail SSL 加密收发': 'AOL Mail over SSL',
  'Zoho Mail 国际版 SSL 加密收发': 'Zoho Mail (international) over SSL',
  'Zoho Mail (中国站)': 'Zoho Mail (China)',
  'Zoho Mail 中国区 SSL 加密收发': 'Zoho Mail (China) over SSL',
  'GMX Mail SSL 加密收发': 'GMX Mail over SSL',
  'mail.com SSL 加密收发': 'mail.com over SSL',
  'Yandex Mail 应用专用密码登录': 'Log in to Yandex Mail with an app password',
  'Mail.ru SSL 加密收发': 'Mail.ru over SSL',
  'Fastmail 应用专用密码登录': 'Log in to Fastmail with an app password',
  '自定义企业邮': 'Other (company mail)',
  '支持任意标准 IMAP4rev1 / POP3 / SMTP 企业域名邮箱': 'Any standard IMAP4rev1 / POP3 / SMTP mail server',

  // The store and the commands.
  '已配置就绪': 'Ready',
  '已保存的密码无法解密，请重新输入密码': 'The saved password cannot be decrypted; enter the password again',
  '已保存的代理密码无法解密，请重新输入代理密码': 'The saved proxy password cannot be decrypted; enter the proxy password again',
  '服务器、用户名或代理设置已更改，请重新输入密码后再测试': 'The server, user name or proxy changed: enter the password again before testing',
  '研发团队': 'R&D team',
  '往来联系人': 'Correspondents',
  '导入联系人': 'Imported contacts',
  '原邮件不存在或快速回复内容为空': 'The original message is gone, or the reply is empty',
  '没有可回复的收件人：除了您自己的地址，原邮件没有发件人或收件人': 'No one to reply to: apart from your own addresses, the message has no sender or recipient',
  '请至少填写一位有效的收件人邮箱地址': 'Add at least one valid recipient address',
  '；尚未发送：': '; not sent yet: ',
  '%s\n以下收件人投递失败，草稿已保留：%s': '%s\nDelivery failed for these recipients; the draft was kept: %s',
  '%s\n以下收件人投递失败，草稿已保留：%s\n已发送 %d 封': '%s\nDelivery failed for these recipients; the draft was kept: %s\nSent %d',
  '以下收件人投递失败，草稿已保留：%s': 'Delivery failed for these recipients; the draft was kept: %s',
  '250 2.0.0 OK: 分别发送完成，共独立投递 %d 封一对一邮件': '250 2.0.0 OK: sent separately, %d one-to-one messages delivered',
  '250 2.0.0 OK: 邮件已通过 SMTP 协议成功投递': '250 2.0.0 OK: the message was delivered over SMTP',
  '邮件留在了演示工作区：演示账号不向外发送，收件人不会收到': 'The message stayed in the demo workspace: a demo account sends nothing out, and the recipients get nothing',
  '邮件同步失败': 'Syncing failed',
  '同步失败：%s': 'Sync failed: %s',
  '新邮件未能全部保存，其余留在服务器上，下次同步再试：%s': 'Not all new mail could be kept; the rest stays on the server for the next sync: %s',
  '邮件投递失败': 'The message could not be delivered',
  '邮件已发送，但未能保存：%s': 'The message was sent but could not be kept: %s',
  '同时进行的服务器操作过多，本次操作只在本地执行': 'Too many server operations at once; this one was done here only',
  '无法创建后台连接测试线程': 'The connection test could not start',
  '无法创建后台同步线程': 'The sync could not start',
  '无法创建后台检查更新线程': 'The update check could not start',
  '无法创建后台同步服务器操作的线程，操作只在本地执行': 'The server operation could not start; it was done here only',
  '无法创建后台发信线程': 'The send could not start',
  '邮件准备失败': 'The message could not be prepared',
  '服务器未执行这项操作': 'The server did not do this',
  '没有这封邮件，待办未更新': 'The message is gone; the to-do was not changed',
  '没有这封邮件，便签未更新': 'The message is gone; the note was not changed',
  '导出 .eml 失败': 'The .eml file could not be written',
  '快速回复参数无效': 'The quick reply cannot be sent',
  '生成已读回执失败': 'The read receipt could not be made',
  '这封邮件的已读回执已发送，不再重复发送': 'The read receipt for this message was already sent; it is not sent again',
  '这封邮件的已读回执正在发送，不再重复发送': 'The read receipt for this message is on its way; it is not sent twice',
  '服务器上的收件箱已重新编号，这封邮件在服务器上已找不到，操作只在本地执行': 'The inbox on the server was renumbered and the message is no longer found there; this was done here only',
  '内存不足，无法导出通讯录': 'Out of memory: the contacts could not be exported',
  '无法写入 vCard 通讯录文件': 'The vCard file could not be written',
  '文件夹不存在，或是不能删除的系统文件夹': 'No such folder, or a folder of the program that cannot be deleted',
  '保存失败': 'Saving failed',
  '要删除的记录不存在': 'The record to delete does not exist',
  '邮箱地址不能为空': 'The email address must not be empty',
  '保存邮箱账号失败': 'The account could not be saved',
  '尚未配置邮箱账号': 'No mail account is set up yet',
  '未授权的附件路径 (必须通过文件选择器添加)': 'Files are attached through the file picker only',
  '无法读取附件文件: %s': 'An attachment cannot be read: %s',
  '附件超过 50 MB 大小限制: %s': 'The attachment is larger than 50 MB: %s',
  '读取附件内容失败: %s': 'An attachment could not be read whole: %s',
  '保存草稿失败': 'The draft could not be saved',
  '附件名称或数据为空': 'The attachment has no name or no content',
  '附件超过 50 MB 大小限制': 'The attachment is larger than 50 MB',
  '无法写入暂存附件文件': 'The attachment could not be written',
  '保存附件失败': 'The attachment could not be saved',
  '文件对话框正忙': 'A file dialog is already open',
  '导入 .eml 失败': 'The .eml file could not be imported',
  '无法读取 .vcf 文件': 'The .vcf file cannot be read',
  '无法导入：该 .vcf 文件不是文本（含有 NUL 字节）。如为 UTF-16 文件，请另存为 UTF-8 或带字节顺序标记 (BOM) 的 UTF-16 后再导入':
    'The .vcf file cannot be imported: it is not text (it holds NUL bytes). If it is a UTF-16 file, save it as UTF-8, or as UTF-16 with a byte-order mark (BOM), and import it again',
  '所选路径的名称不是有效的 UTF-8 文本': 'The chosen path is not valid UTF-8',
  // Invitations that take no answer.
  '组织者已取消此会议，无需答复': 'The organiser cancelled this meeting; there is nothing to answer',
  '这是参与者对会议的答复，无需答复': 'This is an attendee’s reply to the meeting; there is nothing to answer',
  '这是发布的日历，不是会议邀请，无需答复': 'This is a published calendar, not a meeting invitation; there is nothing to answer',
  '这份日历消息不是会议邀请，无需答复': 'This calendar message is not a meeting invitation; there is nothing to answer',
  '日历中已有这场会议的较新版本，这份旧邀请不能再改动它': 'Your calendar holds a newer version of this meeting; this older invitation cannot change it',
  '这份邀请来自外部，却指向你在本机创建的活动，不能用它答复或改动该活动':
    'This invitation came from outside but names an event you made here; it cannot answer or change that event',
  '这份邀请只涉及重复会议中的一次，日历按整场会议保存，不能用它答复或改动该会议':
    'This invitation is about one occurrence of a repeating meeting; your calendar keeps the meeting as a whole, so it cannot answer or change the meeting',
  '无效的答复：只能接受、暂定或拒绝，或把组织者取消的会议标为已取消':
    'Not a valid answer: only accept, tentative or decline, or mark a meeting its organiser cancelled as cancelled',
  // A cancellation that may not mark the meeting cancelled.
  '这封邮件不是组织者取消会议的通知': 'This message is not an organiser’s cancellation of a meeting',
  '日历中没有这场会议': 'This meeting is not in your calendar',
  '这份取消通知不是这场会议的组织者发出的，不能改动日历中的会议':
    'This cancellation does not come from the meeting’s organiser; it cannot change the meeting in your calendar',
  '这份取消通知只取消重复会议中的一次，日历按整场会议保存，不能据此把整场会议标为取消':
    'This cancellation is for one occurrence of a repeating meeting; your calendar keeps the meeting as a whole, so it cannot mark the whole meeting cancelled',
};

// Where the native text names the account form's checkbox by a name it
// does not have, the Chinese page says its real name too.
export const NATIVE_ZH = {
  // An account's failed sync holds the error it ended with.
  '同步失败：%s': '同步失败：%s',
  'TLS 证书校验未通过 (code=60): %s (若为自签名内网邮局，请在账号设置中开启「允许自签名证书」)':
    'TLS 证书校验未通过 (code=60): %s (若为自签名内网邮局，请在账号的高级设置中开启「{label}」)',
};

// How the native side joins its texts: an SMTP failure, the server's reply
// or why none came, and a tail.
const JOINS = ['%s (%s)%s%s'];

const HAN = /[\u3400-\u9fff]/;
const PLACE = /%(?:s|d|u|llu)/g;
const HAS_PLACE = /%(?:s|d|u|llu)/;
const escape = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

function compile(template) {
  const pieces = template.split(PLACE);
  const kinds = template.match(PLACE) || [];
  let source = escape(pieces[0]);
  kinds.forEach((kind, i) => (source += (kind === '%s' ? '([\\s\\S]*?)' : kind === '%d' ? '(-?\\d+)' : '(\\d+)') + escape(pieces[i + 1])));
  return { template, pattern: new RegExp(`^${source}$`), fixed: pieces.join('').length };
}

// translate(text, fill) -> the text in the table's language, or the text
// itself when no key or template fits. fill names the {name} places of
// the table's forms (the checkbox's label).
export function createNativeTranslator(table) {
  // The template with the most fixed text first: the most specific.
  const templates = Object.keys(table)
    .filter((key) => HAS_PLACE.test(key))
    .map(compile)
    .sort((a, b) => b.fixed - a.fixed);
  const joins = JOINS.map(compile);
  // Pieces that the native side appends to other texts ("%s" at the end
  // is what follows the piece).
  const fragments = Object.keys(table)
    .filter((key) => /^[，；]/.test(key))
    .map((key) => [key.replace(/%s$/, ''), table[key].replace(/%s$/, '')]);

  function form(template, values, fill, depth) {
    let i = 0;
    return (table[template] || template)
      .replace(/\{(\w+)\}/g, (all, name) => (fill && name in fill ? fill[name] : all))
      .replace(PLACE, () => {
        const value = values[i++];
        return depth < 4 && HAN.test(value) ? translate(value, fill, depth + 1) : value;
      });
  }

  function translate(text, fill, depth = 0) {
    if (typeof text !== 'string' || !text || text.length > 2048) return text;
    if (Object.hasOwn(table, text) && !HAS_PLACE.test(text)) return form(text, [], fill, depth);
    const byTemplate = (list) => {
      for (const { template, pattern } of list) {
        const m = pattern.exec(text);
        if (m) {
          const translated = form(template, m.slice(1), fill, depth);
          if (translated !== text) return translated;
        }
      }
      return null;
    };
    const whole = byTemplate(templates);
    if (whole !== null) return whole;
    if (depth >= 4) return text;
    // A text with a piece appended: each side on its own.
    for (const [piece, english] of fragments) {
      const at = text.indexOf(piece);
      if (at >= 0) return translate(text.slice(0, at), fill, depth + 1) + english + translate(text.slice(at + piece.length), fill, depth + 1);
    }
    return byTemplate(joins) ?? text;
  }

  return (text, fill) => translate(text, fill);
}

// The values of a text made from a template ("%d" and "%u" as numbers), or
// null when it was not made from it.
export function templateValues(template, text) {
  const { pattern } = compile(template);
  const m = typeof text === 'string' ? pattern.exec(text) : null;
  if (!m) return null;
  const kinds = template.match(PLACE) || [];
  return m.slice(1).map((v, i) => (kinds[i] === '%s' ? v : Number(v)));
}
