// Every text the account jobs show the user, in one place. Chinese texts are
// the program's own (the i18n dictionary holds their English); the English
// spawn-failure texts of sync and send are what callers compare against.
// printf arguments are listed after each format.
#pragma once

// Job frame.
inline constexpr char kEMTextSyncSpawnFailed[] = "Failed to spawn TLS sync coroutine";
inline constexpr char kEMTextSendSpawnFailed[] = "Failed to spawn TLS SMTP coroutine";
inline constexpr char kEMTextTestSpawnFailed[] = "无法启动连接测试协程";
inline constexpr char kEMTextJobCancelled[] = "网络任务已取消";
inline constexpr char kEMTextSendCancelled[] = "发送任务已取消";
inline constexpr char kEMTextNoServer[] = "未配置邮件服务器地址";
inline constexpr char kEMTextBadHost[] = "服务器地址包含非法字符";

// Network failures: host; host, port; host; host, port; host, port, code.
inline constexpr char kEMTextDnsFailed[] = "DNS 解析失败: %s";
inline constexpr char kEMTextTimedOut[] = "连接服务器超时: %s:%u (若访问受限请检查代理配置)";
inline constexpr char kEMTextCertificate[] =
    "TLS 证书校验未通过 (code=60): %s (若为自签名内网邮局，请在账号设置中开启「允许自签名证书」)";
inline constexpr char kEMTextHandshake[] = "TLS 安全握手失败 (code=35): %s:%u";
inline constexpr char kEMTextCouldNotConnect[] = "无法连接到服务器 %s:%u (code=%d)";
// The server sent bytes after its STARTTLS answer, before the handshake.
inline constexpr char kEMTextStartTlsInjected[] = "STARTTLS 升级前服务器发送了多余数据，连接已中止";

// IMAP opening: status text; mechanism, the server's list.
inline constexpr char kEMTextImapNoGreeting[] = "IMAP 服务器未返回有效 Greeting";
inline constexpr char kEMTextImapStartTlsNoGreeting[] = "IMAP STARTTLS 服务器未返回有效 Greeting";
inline constexpr char kEMTextImapStartTlsRefused[] = "IMAP STARTTLS 被服务器拒绝 (%s)";
inline constexpr char kEMTextImapLoginNetEase[] =
    "126/163 邮箱不支持使用网页登录密码，请登录网页版【设置 -> POP3/SMTP/IMAP】开启服务并填写 16 "
    "位【客户端授权密码】(%s)";
inline constexpr char kEMTextImapLoginQq[] =
    "QQ 邮箱请使用网页版【设置 -> 账号 -> POP3/IMAP服务】生成的 16 位【授权码】登录 (%s)";
inline constexpr char kEMTextImapLoginFailed[] = "IMAP 登录失败 (%s)，请检查邮箱密码或客户端授权码";
inline constexpr char kEMTextSaslMissing[] =
    "服务器不支持 %s 认证，未加密连接不会降级 (服务器支持: %s)";

// What a server said in refusing, where no password is in question: the
// greeting's BYE text; at login the BYE text or the NO with its response
// code ("[LIMIT] ...").
inline constexpr char kEMTextImapGreetingBye[] = "IMAP 服务器拒绝连接: %s";
inline constexpr char kEMTextImapLoginRefused[] = "IMAP 登录被服务器拒绝 (%s)";
// In place of a server's text when it said nothing before the connection
// ended or the wait ran out.
inline constexpr char kEMTextImapNoAnswer[] = "连接断开或超时，服务器未答复";
// Messages the sync could not fetch, each named "UID %u: reason"; then the
// wanted and stored counts as in the cut text.
inline constexpr char kEMTextImapFetchSkipped[] =
    "IMAP 有 %d 封邮件未能收取，下次同步时再试 (%s): 本次应收 %d 封，已完整收取并保存 %d 封";
// The server closed the connection with its reason (BYE) and it could not
// be opened again: the reason, the messages wanted, those stored whole.
inline constexpr char kEMTextImapFetchClosed[] =
    "IMAP 收取中断 (服务器断开连接: %s): 本次应收 %d 封，已完整收取并保存 %d 封";
// After a cut's text: the messages skipped before it.
inline constexpr char kEMTextImapSkippedTail[] = "；未能收取: %s";
// Reasons of one message: an answer that names no UID or cannot be read,
// an answer that names it but brings no body, a connection cut twice amid
// its data, bytes that are no message.
inline constexpr char kEMTextImapFetchNoUid[] = "服务器的 FETCH 应答缺少 UID 或无法读取";
inline constexpr char kEMTextImapFetchNoBody[] = "服务器的 FETCH 应答没有邮件内容";
inline constexpr char kEMTextImapFetchCutOff[] = "收取这封邮件时连接两次中断";
inline constexpr char kEMTextImapFetchUnparsable[] = "邮件内容无法解析";

// SMTP failures: each is followed by " (code status)" of the last reply.
inline constexpr char kEMTextSmtpStartTlsGreeting[] = "SMTP STARTTLS Greeting 异常";
inline constexpr char kEMTextSmtpGreeting[] = "SMTP Greeting 异常";
inline constexpr char kEMTextSmtpEhloFailed[] = "SMTP EHLO 失败";
inline constexpr char kEMTextSmtpStartTlsRefused[] = "SMTP STARTTLS 被拒绝";
inline constexpr char kEMTextSmtpEhloAfterTls[] = "SMTP STARTTLS 后 EHLO 失败";
inline constexpr char kEMTextSmtpAuthFailed[] = "SMTP 登录认证失败";
inline constexpr char kEMTextSmtpAuthFailedTail[] = "，请检查邮箱密码或授权码";
inline constexpr char kEMTextSmtpMailFrom[] = "SMTP MAIL FROM 被拒绝";
// The refused recipient's address follows "SMTP 收件人 ".
inline constexpr char kEMTextSmtpRecipient[] = "SMTP 收件人 %s 被拒绝";
inline constexpr char kEMTextSmtpData[] = "SMTP DATA 阶段失败";
inline constexpr char kEMTextSmtpBody[] = "SMTP 邮件正文投递失败";
// In place of " (code status)" when no reply came: the seconds waited; none.
inline constexpr char kEMTextSmtpNoReplyIn[] = "%u 秒内无答复";
inline constexpr char kEMTextSmtpConnectionLost[] = "连接已断开，无答复";
// In its place when the server stopped taking the bytes written: the seconds.
inline constexpr char kEMTextSmtpNotTakenIn[] = "%u 秒内服务器未接收数据";
// After the body's missing reply: the server may have taken the message.
inline constexpr char kEMTextSmtpBodyUnknownTail[] = "，服务器可能已收下这封邮件，重发前请先确认";
// The message's size, the server's SIZE limit (bytes); nothing was sent.
inline constexpr char kEMTextSmtpTooLarge[] =
    "邮件大小 %llu 字节超过服务器允许的 %llu 字节 (SIZE)，未发送";

// International addresses (RFC 6531) on a server without SMTPUTF8: the
// address; or an international text in the headers.
inline constexpr char kEMTextSmtpNoUtf8Address[] =
    "SMTP 服务器不支持国际化邮件地址 (SMTPUTF8)，无法发送到或来自 %s，邮件未发送";
inline constexpr char kEMTextSmtpNoUtf8Headers[] =
    "SMTP 服务器不支持国际化邮件地址 (SMTPUTF8)，邮件头含有非 ASCII 地址，邮件未发送";

// Sync: the status text of the server's reply.
inline constexpr char kEMTextImapSelectRefused[] = "IMAP SELECT INBOX 被拒绝: %s";
inline constexpr char kEMTextImapSearchRefused[] = "IMAP UID SEARCH 被拒绝: %s";
// Its %s when the answer cannot be read: a bad set, more UIDs than the
// mailbox holds, or no memory.
inline constexpr char kEMTextImapBadUidList[] = "服务器返回的 UID 列表无效";
inline constexpr char kEMTextPop3StartTlsNoGreeting[] = "POP3 STARTTLS 服务器未返回 +OK Greeting";
inline constexpr char kEMTextPop3StlsRefused[] = "POP3 STLS 被拒绝: %s";
inline constexpr char kEMTextPop3NoGreeting[] = "POP3 服务器未返回 +OK Greeting";
inline constexpr char kEMTextPop3UserRefused[] = "POP3 USER 被拒绝: %s";
inline constexpr char kEMTextPop3AuthFailed[] = "POP3 密码/授权码认证失败: %s";
// A fetch cut or stalled: the messages wanted, those stored whole.
inline constexpr char kEMTextImapFetchCut[] =
    "IMAP 收取中断 (连接断开或超时): 本次应收 %d 封，已完整收取并保存 %d 封";
// A UIDVALIDITY reset whose pairing could not finish (nothing stored was
// changed): the command that failed, the server's words.
inline constexpr char kEMTextImapRenumberFailed[] =
    "IMAP 收件箱已重新编号 (UIDVALIDITY 变化)，%s 失败，本地邮件未改动: %s";
// Sync summaries: host, port, total (and the count fetched).
inline constexpr char kEMTextImapTestSummary[] =
    "IMAP4rev1 (%s:%u) 认证与收件箱连接成功: 共 %d 封邮件";
inline constexpr char kEMTextImapSyncSummary[] =
    "IMAP4rev1 (%s:%u) 同步成功: 收件箱共 %d 封，新收取 %d 封邮件";
inline constexpr char kEMTextPop3TestSummary[] = "POP3 (%s:%u) 认证与收件箱连接成功: 共 %d 封邮件";
inline constexpr char kEMTextPop3SyncSummary[] =
    "POP3 (%s:%u) 同步成功: 收件箱共 %d 封，已收取最近 %d 封邮件";

// Remote actions and append: mailbox, status text; copy: target, status.
inline constexpr char kEMTextActionSelect[] = "IMAP SELECT %s 被拒绝: %s";
inline constexpr char kEMTextActionStore[] = "IMAP STORE 被拒绝: %s";
inline constexpr char kEMTextActionCopy[] = "IMAP 复制或移动到 %s 失败，原邮件未删除: %s";
// The message's UIDVALIDITY, the mailbox's.
inline constexpr char kEMTextActionUidValidity[] =
    "IMAP 文件夹的 UIDVALIDITY 已变化 (%u -> %u)，操作未执行";
inline constexpr char kEMTextActionBadMailbox[] = "IMAP 文件夹名称包含非法字符";
// Without UID EXPUNGE, other messages flagged \Deleted block the expunge.
inline constexpr char kEMTextActionAwaitsExpunge[] =
    "邮件已在服务器上标记删除，但该文件夹还有其他待删除的邮件，为免误删未执行 EXPUNGE，等待清除";
inline constexpr char kEMTextAppendFailed[] = "IMAP APPEND 到 %s 失败: %s";

// Connection test and protocol diagnostics: host, port.
inline constexpr char kEMTextTestPassed[] = "连接与认证测试通过 (%s:%u)";
inline constexpr char kEMTextSaslVerifyFailed[] = "SASL verification failed";
