// The native side's texts in the English page: translated by their
// templates with the values carried over, and every text the native
// sources can hand the page has an English form.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { createI18n } from '../../../../Apps/Ostrel/web/js/core/i18n.js';
import { NATIVE_EN } from '../../../../Apps/Ostrel/web/js/core/native-texts.js';
import { errorText } from '../../../../Apps/Ostrel/web/js/core/notify.js';
import { nativeTexts, root } from './native-sources.mjs';

const han = /[\u3400-\u9fff]/;

function english() {
  const i18n = createI18n();
  i18n.setBundle({ lang: 'en', eff: 'en', dict: {} });
  return i18n;
}

test('native texts read in English, their values carried over', () => {
  const { t } = english();
  const cases = [
    ['DNS 解析失败: imap.example.org', 'The server name could not be found (DNS): imap.example.org'],
    ['无法连接到服务器 127.0.0.1:993 (code=111)', 'Could not connect to the server 127.0.0.1:993 (code=111)'],
    [
      'TLS 证书校验未通过 (code=60): mail.example.org (若为自签名内网邮局，请在账号设置中开启「允许自签名证书」)',
      'The server’s TLS certificate was not accepted (code=60): mail.example.org (for a server with a self-signed certificate, turn on “Allow untrusted TLS certificates” in the account’s advanced settings)',
    ],
    ['IMAP 登录失败 (AUTHENTICATIONFAILED 认证失败)，请检查邮箱密码或客户端授权码', 'IMAP login failed (AUTHENTICATIONFAILED 认证失败): check the password or app password'],
    ['IMAP4rev1 (127.0.0.1:993) 同步成功: 收件箱共 104 封，新收取 50 封邮件', 'IMAP4rev1 (127.0.0.1:993) synced: 104 messages in the inbox, 50 new fetched'],
    ['250 2.0.0 OK: 邮件已通过 SMTP 协议成功投递', '250 2.0.0 OK: the message was delivered over SMTP'],
    ['SMTP 登录认证失败 (535 5.7.8 Authentication failed)，请检查邮箱密码或授权码', 'SMTP login failed (535 5.7.8 Authentication failed): check the password or app password'],
    [
      'SMTP 邮件正文投递失败 (30 秒内无答复)，服务器可能已收下这封邮件，重发前请先确认',
      'The SMTP server did not take the message (no answer in 30 seconds); the server may have taken the message: check before sending it again',
    ],
    [
      'SMTP 收件人 bob@example.org 被拒绝 (550 5.1.1 unknown)\n以下收件人投递失败，草稿已保留：bob@example.org；尚未发送：carol@example.org\n已发送 1 封',
      'The SMTP server refused the recipient bob@example.org (550 5.1.1 unknown)\nDelivery failed for these recipients; the draft was kept: bob@example.org; not sent yet: carol@example.org\nSent 1',
    ],
    ['邮件大小 9000000 字节超过服务器允许的 1000000 字节 (SIZE)，未发送', 'The message (9000000 bytes) is larger than the server allows (1000000 bytes, SIZE); it was not sent'],
    ['无法读取附件文件: 报告.pdf', 'An attachment cannot be read: 报告.pdf'],
    ['需在网页端开启 IMAP/SMTP 服务并填写客户端授权密码', 'Turn on IMAP/SMTP in the web mail and use the client authorisation password'],
    ['往来联系人', 'Correspondents'],
    ['POP3 收取完成: STAT=3, RETR=3 (保留服务器副本=是)', 'POP3 fetched: STAT=3, RETR=3 (copy kept on the server: yes)'],
    ['A server text (as it came)', 'A server text (as it came)'],
  ];
  for (const [native, want] of cases) assert.equal(t(native), want, native);
  assert.equal(errorText({ message: 'DNS 解析失败: imap.example.org', code: 'ESYNC' }, t), 'The server name could not be found (DNS): imap.example.org');
  assert.equal(t('同步失败：DNS 解析失败: imap.example.org'), 'Sync failed: The server name could not be found (DNS): imap.example.org');
});

test('the Chinese page names the checkbox the TLS error asks for by its label', () => {
  const i18n = createI18n();
  const text = i18n.t('TLS 证书校验未通过 (code=60): mail.example.org (若为自签名内网邮局，请在账号设置中开启「允许自签名证书」)');
  assert.ok(text.includes('「允许不安全的 TLS 证书」'), text);
  assert.equal(i18n.t('DNS 解析失败: x'), 'DNS 解析失败: x');
});

test('counts take the singular for one; a key may name its sense', () => {
  const { t } = english();
  assert.equal(t('{n} 个附件', { n: 1 }), '1 attachment');
  assert.equal(t('{n} 个附件', { n: 3 }), '3 attachments');
  assert.equal(t('收到 {n} 封新邮件', { n: 1 }), '1 new message');
  assert.equal(t('收到 {n} 封新邮件', { n: 0 }), '0 new messages');
  assert.equal(t('已保存 {n} 个附件到 {path}', { n: 1, path: '/tmp' }), 'Saved 1 attachment to /tmp');
  assert.equal(t('外观|主题'), 'Theme');
  assert.equal(t('主题'), 'Subject');
  assert.equal(createI18n().t('外观|主题'), '主题');
});

// Where the native side keeps the texts it hands the page: the jobs' and
// the network's texts, the provider presets, the store, the contact cards,
// the commands, and the file dialogs.
const SOURCES = ['Apps/Ostrel/core/protocol', 'Apps/Ostrel/core/store', 'Apps/Ostrel/core/calendar', 'Apps/Ostrel/shell', 'zorva/ZorvaUI/UIWeb/dialogs'];
// Places under them whose texts are never page texts.
const ELSEWHERE = [
  ['Apps/Ostrel/core/store/demo/', 'the demo workspace’s own records'],
  ['Apps/Ostrel/shell/selftest/', 'the self-test’s messages'],
];
// Texts there that the page never shows as a text of the program, and why.
const NOT_SHOWN = {
  'Ostrel 全协议栈诊断信 (RFC 5322 + MIME + Dot-Stuffing)': 'the diagnostic message’s subject',
  '第一行正文\r\n.这一行以句点开头，用于验证 RFC 5321 §4.5.2 Dot-Stuffing 透明性。\r\n第三行结束。': 'the diagnostic message’s body',
  '.这一行以句点开头': 'a line of the diagnostic message',
  霁屿邮件协议自检: 'the diagnostic message’s sender',
  草稿: 'a server folder name the sync recognises',
  垃圾: 'a server folder name the sync recognises',
  归档: 'a server folder name the sync recognises',
  待办跟进: 'a folder name; the page shows the folder’s nameEn',
  归档邮件: 'a folder name; the page shows the folder’s nameEn',
  重要紧急: 'a tag the user may rename: the user’s data',
  核心架构: 'a tag the user may rename: the user’s data',
  版本发版: 'a tag the user may rename: the user’s data',
  'VIP 往来': 'a tag the user may rename: the user’s data',
  默认信纸: 'a stationery the user may rename: the user’s data',
  '(无主题草稿)': 'stored as the draft’s subject',
  '(无主题)': 'stored as the message’s subject',
  '<p>尊敬的 <b>%s</b>，您好：</p>': 'the text of an invitation mail',
  线上腾讯会议: 'the place of an invitation mail',
  '已读回执 (Read Receipt): ': 'the subject of a read receipt mail',
  '您的邮件《%s》已于 %s 被收件人阅读。\r\n(此回执由霁屿邮件 Ostrel 生成)': 'the text of a read receipt mail',
  '【同步到达】来自 %s (%s) 的实时线协议投递验证': 'the demo sync message’s subject',
  '【同步到达】来自 %s 的实时线协议投递验证': 'the demo sync message’s subject',
  '你好！这封邮件通过线协议状态机同步到达，并已作为标准 RFC 5322 .eml 文件保存在本地 eml/ 目录。': 'the demo sync message’s body',
  '<p>你好！这封邮件通过线协议状态机同步到达，并已作为标准 <code>RFC 5322 .eml</code> 文件持久化保存在本地 <code>eml/</code> 目录。</p>': 'the demo sync message’s body',
  '你好！这封邮件通过线协议状态机同步到达。': 'the demo sync message’s body',
  '<p>你好！这封邮件通过线协议状态机同步到达。</p>': 'the demo sync message’s body',
  '%s 收到 %d 封新邮件': 'the desktop notification, shown by the native side',
  '霁屿邮件 · 收到新邮件': 'the desktop notification, shown by the native side',
};

function bundleKeys() {
  const table = fs.readFileSync(path.join(root, 'Apps/Ostrel/core/i18n/EMI18nTable.cpp'), 'utf8');
  return new Set([...table.matchAll(/^\s*\{"((?:[^"\\]|\\.)*)",/gm)].map((m) => m[1]));
}

const places = (text) => (text.match(/%(?:s|d|u|llu)/g) || []).join(' ');

test('every native text the page can show has an English form', () => {
  const texts = nativeTexts(SOURCES).filter(({ file }) => !ELSEWHERE.some(([dir]) => file.startsWith(dir)));
  assert.ok(texts.length > 150, `only ${texts.length} texts found: the sources moved?`);
  const bundle = bundleKeys();
  const { t } = english();
  const missing = [];
  for (const { file, text } of texts) {
    if (text in NOT_SHOWN || bundle.has(text)) continue;
    // "无法读取附件文件: " is followed by the file's name.
    const key = /: $/.test(text) ? `${text}%s` : text;
    if (!Object.hasOwn(NATIVE_EN, key)) {
      missing.push(`${file}: ${JSON.stringify(text)}`);
      continue;
    }
    const english = NATIVE_EN[key];
    assert.equal(places(english), places(key), `the English form of ${key} has other places`);
    // An instance of the template reads in English.
    const sample = key.replace(/%s/g, 'mail.example.org').replace(/%(?:d|u|llu)/g, '7');
    assert.ok(!han.test(t(sample)), `${sample} -> ${t(sample)}`);
  }
  assert.deepEqual(missing, []);
  for (const [text, why] of Object.entries(NOT_SHOWN)) assert.ok(texts.some((e) => e.text === text), `not in the sources any more: ${text} (${why})`);
});
