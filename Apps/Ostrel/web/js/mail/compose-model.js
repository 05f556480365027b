// What a reply, a reply to all or a forward starts with, and the compose
// arguments of "em.sendMail" and "em.saveDraft" built from the composer's
// fields. Pure: the page hands in the message detail and the texts.

import { decodeWords, escapeHtml, formatAddress, longDate, parseAddress, splitAddresses } from '../core/format.js';
import { isDemoAccount } from '../accounts/demo.js';

const REPLY_PREFIX = /^\s*(re|回复|答复)\s*[:：]/i;
const FORWARD_PREFIX = /^\s*(fwd?|转发)\s*[:：]/i;

export function replySubject(subject) {
  const s = String(subject || '').trim();
  return REPLY_PREFIX.test(s) ? s : `Re: ${s}`;
}

export function forwardSubject(subject) {
  const s = String(subject || '').trim();
  return FORWARD_PREFIX.test(s) ? s : `Fwd: ${s}`;
}

// {to, cc} of a reply (all: a reply to all) as the composer's fields
// take them. The native side decides who, by the rule its quick reply
// sends by, and hands it with the message's details ("reply" and
// "replyAll": name and address lists); an empty "to" means there is no one
// to reply to.
export const NO_REPLY_RECIPIENT = '没有可回复的收件人：除了您自己的地址，原邮件没有发件人或收件人';

export function replyRecipients(message, { all = false } = {}) {
  const chosen = (message && (all ? message.replyAll : message.reply)) || {};
  const list = (mailboxes) => (Array.isArray(mailboxes) ? mailboxes : []).map((m) => formatAddress(m.name, m.address)).join(', ');
  return { to: list(chosen.to), cc: list(chosen.cc) };
}

function quoted(text) {
  return String(text || '')
    .replace(/\r\n/g, '\n')
    .split('\n')
    .map((line) => (line.startsWith('>') ? `>${line}` : `> ${line}`))
    .join('\n');
}

// The body of a reply: room to write, then the original quoted under a
// line naming its date and sender (the line's text from t).
export function replyBody(message, t) {
  const who = formatAddress(message.fromName, message.fromAddr);
  const head = t('{date}，{who} 写道：', { date: longDate(message.dateSec), who });
  return `\n\n${head}\n${quoted(message.textBody)}\n`;
}

export function forwardBody(message, t) {
  const lines = [
    '',
    '',
    t('---------- 转发的邮件 ----------'),
    `${t('发件人')}: ${formatAddress(message.fromName, message.fromAddr)}`,
    `${t('日期')}: ${longDate(message.dateSec)}`,
    `${t('主题')}: ${message.subject || ''}`,
    `${t('收件人')}: ${decodeWords(message.toList)}`,
  ];
  if (message.ccList) lines.push(`${t('抄送')}: ${decodeWords(message.ccList)}`);
  lines.push('', String(message.textBody || ''));
  return lines.join('\n');
}

// The threading headers of a reply.
export function replyThreading(message) {
  const references = [message.references, message.messageId].filter(Boolean).join(' ').trim();
  return { inReplyTo: message.messageId || '', references, threadId: message.threadId || '' };
}

export function textToHtml(text) {
  return `<div style="white-space:pre-wrap">${escapeHtml(text).replace(/\r?\n/g, '<br>')}</div>`;
}

// The account a new message is sent from: the one named (by the message
// answered or the folder shown) when it is listed, else the user's own
// first account, else the first; '' without any. A demo account sends
// nothing out, so it is never chosen over the user's own.
export function senderAccountId(accounts, named) {
  if (named && accounts.some((a) => a.id === named)) return named;
  const own = accounts.find((a) => !isDemoAccount(a));
  return (own || accounts[0] || { id: '' }).id;
}

// The native side's status of a send from a demo account: the message
// went no further than the program's own server.
export const DEMO_SEND_STATUS = '邮件留在了演示工作区：演示账号不向外发送，收件人不会收到';

// The status bar's line after a send: what was sent and the server's
// answer; a demo account's send is said to have stayed where it is, with
// no count of mail sent.
export function sentNotice(head, status, t) {
  if (status === DEMO_SEND_STATUS) return t(status);
  return head + (status ? ` — ${t(status)}` : '');
}

// The signature a new message (kind 'new') or a reply ('reply') starts
// with: the one chosen for the account, else one the user made the default
// for all mail; '' when neither is in the list.
export function startingSignature(kind, account, signatures) {
  const listed = (id) => signatures.some((s) => s.id === id);
  const byAccount = account ? (kind === 'reply' ? account.replySigId : account.defaultSigId) : '';
  if (byAccount && listed(byAccount)) return byAccount;
  const byDefault = signatures.find((s) => (kind === 'reply' ? s.isDefaultReply : s.isDefaultNew));
  return byDefault ? byDefault.id : '';
}

// The text a send adds under the body: the chosen signature's, else the
// account's own signature text (the store adds the same under the HTML).
export function signatureTextFor(signatureId, signatures, account, htmlToText) {
  const chosen = signatures.find((s) => s.id === signatureId);
  if (chosen) return htmlToText(chosen.htmlContent).trim();
  return String((account && account.signatureText) || '').trim();
}

// An address field as it goes out: its addresses joined by ", ", without
// the empty entries and the trailing separator a picked suggestion or
// stray commas leave (the store writes the header as given).
const addressList = (text) => splitAddresses(text).join(', ');

// The arguments of "em.sendMail" / "em.saveDraft" from the composer's
// fields. The text part carries the signature's text under a "-- " line;
// the store puts the signature (by signatureId, else the account's text)
// under the HTML once, so the HTML here is the written text alone.
export function composeArgs(fields) {
  const text = String(fields.body || '');
  const signature = String(fields.signatureText || '');
  return {
    draftId: fields.draftId || '',
    accountId: fields.accountId || '',
    toList: addressList(fields.to),
    ccList: addressList(fields.cc),
    bccList: addressList(fields.bcc),
    subject: fields.subject || '',
    textBody: signature ? `${text}\n\n-- \n${signature}` : text,
    htmlBody: textToHtml(text),
    inReplyTo: fields.inReplyTo || '',
    references: fields.references || '',
    threadId: fields.threadId || '',
    signatureId: fields.signatureId || '',
    priority: fields.priority || 3,
    requestReceipt: !!fields.requestReceipt,
    attachmentPaths: (fields.attachments || []).map((a) => a.path).join('|'),
  };
}

// A problem that stops a send before it is asked for (a Chinese key), or
// ''.
export function sendProblem(fields) {
  const all = [fields.to, fields.cc, fields.bcc].map(splitAddresses).flat();
  if (!all.length) return '请至少填写一个收件人';
  const bad = all.find((a) => !/^[^@\s]+@[^@\s]+$/.test(parseAddress(a).email));
  if (bad) return '收件人地址无效';
  if (!fields.accountId) return '请先添加邮箱账号';
  return '';
}
