// Replies and forwards: subjects, recipients, quoting, threading, and the
// arguments and checks of a send.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  composeArgs,
  startingSignature,
  forwardBody,
  forwardSubject,
  replyBody,
  replyRecipients,
  replySubject,
  replyThreading,
  sendProblem,
  textToHtml,
} from '../../../../Apps/Ostrel/web/js/mail/compose-model.js';
import { parseMailto } from '../../../../Apps/Ostrel/web/js/mail/mailto.js';

const t = (text, values) => text.replace(/\{(\w+)\}/g, (all, name) => values[name]);

test('reply and forward subjects get one prefix', () => {
  const cases = [
    ['Hello', 'Re: Hello', 'Fwd: Hello'],
    ['Re: Hello', 'Re: Hello', 'Fwd: Re: Hello'],
    ['RE：季度评审', 'RE：季度评审', 'Fwd: RE：季度评审'],
    ['回复: 你好', '回复: 你好', 'Fwd: 回复: 你好'],
    ['Fwd: x', 'Re: Fwd: x', 'Fwd: x'],
    ['转发：通知', 'Re: 转发：通知', '转发：通知'],
    ['', 'Re: ', 'Fwd: '],
  ];
  for (const [subject, reply, forward] of cases) {
    assert.equal(replySubject(subject), reply, subject);
    assert.equal(forwardSubject(subject), forward, subject);
  }
});

const message = {
  fromName: '周明远',
  fromAddr: 'zhou@mail.test',
  replyTo: '',
  toList: '=?UTF-8?B?5p6X5r6I?= <me@mail.test>, Xu <xu@mail.test>',
  ccList: 'Liang <liang@mail.test>, ZHOU@mail.test',
  subject: 'Plan',
  textBody: 'line one\n> quoted before\nline three',
  dateSec: 0,
  messageId: '<b@mail.test>',
  references: '<a@mail.test>',
  threadId: 'thr-1',
};

// Who is answered is the native side's (the quick reply's) rule, handed
// with the details; the composer writes those mailboxes into its fields.
test('the reply fields are the native side\'s recipients, written for the fields', () => {
  const detail = {
    ...message,
    reply: { to: [{ name: 'Customer Care', address: 'care@shop.test' }], cc: [] },
    replyAll: {
      to: [{ name: 'Customer Care', address: 'care@shop.test' }],
      cc: [{ name: 'Lee, Sam', address: 'sam@mail.test' }, { name: '', address: 'xu@mail.test' }, { name: '林澈', address: 'lin@mail.test' }],
    },
  };
  assert.deepEqual(replyRecipients(detail), { to: 'Customer Care <care@shop.test>', cc: '' });
  assert.deepEqual(replyRecipients(detail, { all: true }), {
    to: 'Customer Care <care@shop.test>',
    cc: '"Lee, Sam" <sam@mail.test>, xu@mail.test, 林澈 <lin@mail.test>',
  });
  // No one to reply to, or details without the members: empty fields.
  assert.deepEqual(replyRecipients({ ...message, reply: { to: [], cc: [] } }), { to: '', cc: '' });
  assert.deepEqual(replyRecipients(message, { all: true }), { to: '', cc: '' });
});

test('the quoted original, the forwarded header block and the threading headers', () => {
  const body = replyBody(message, t);
  assert.match(body, /^\n\n.*周明远 <zhou@mail.test>.*\n> line one\n>> quoted before\n> line three\n$/);
  const forward = forwardBody(message, t);
  assert.match(forward, /发件人: 周明远 <zhou@mail.test>/);
  assert.match(forward, /收件人: 林澈 <me@mail.test>, Xu <xu@mail.test>/);
  assert.match(forward, /\nline one\n> quoted before\nline three$/);
  assert.deepEqual(replyThreading(message), { inReplyTo: '<b@mail.test>', references: '<a@mail.test> <b@mail.test>', threadId: 'thr-1' });
  assert.deepEqual(replyThreading({}), { inReplyTo: '', references: '', threadId: '' });
});

test('the send arguments carry the fields, the escaped text as HTML and the attachment paths', () => {
  const args = composeArgs({
    accountId: 'acc-1',
    to: 'a@x.cn',
    subject: 's',
    body: '<b>1 & 2</b>\nnext',
    signatureId: 'sig-1',
    signatureText: 'Mia',
    attachments: [{ path: '/tmp/a b.txt' }, { path: '/tmp/c.pdf' }],
    requestReceipt: 1,
  });
  // The store puts the signature under the HTML by its id: once.
  assert.equal(args.htmlBody, '<div style="white-space:pre-wrap">&lt;b&gt;1 &amp; 2&lt;/b&gt;<br>next</div>');
  assert.equal(args.signatureId, 'sig-1');
  assert.equal(args.attachmentPaths, '/tmp/a b.txt|/tmp/c.pdf');
  assert.equal(args.priority, 3);
  assert.equal(args.requestReceipt, true);
  assert.equal(args.textBody, '<b>1 & 2</b>\nnext\n\n-- \nMia');
  assert.equal(composeArgs({ body: 'x' }).textBody, 'x', 'no signature, no separator');
  assert.equal(textToHtml(`"q" 'a'`), '<div style="white-space:pre-wrap">&quot;q&quot; &#39;a&#39;</div>');
});

test('the address fields go out without empty entries or a trailing separator', () => {
  const cases = [
    // as typed, as sent
    ['王芳 <wang.fang@corp.example>, ', '王芳 <wang.fang@corp.example>'],
    ['a@x.cn, , b@y.cn,', 'a@x.cn, b@y.cn'],
    [' ,a@x.cn;; b@y.cn; ', 'a@x.cn, b@y.cn'],
    ['"Li, Wei" <li@y.cn>, ', '"Li, Wei" <li@y.cn>'],
    ['fang@corp.example', 'fang@corp.example'],
    [', ', ''],
    [undefined, ''],
  ];
  for (const [typed, sent] of cases) {
    const args = composeArgs({ to: typed, cc: typed, bcc: typed });
    assert.deepEqual([args.toList, args.ccList, args.bccList], [sent, sent, sent], String(typed));
  }
});

test('what stops a send before it is asked for', () => {
  const cases = [
    [{ accountId: 'a', to: '' }, '请至少填写一个收件人'],
    [{ accountId: 'a', to: 'not an address' }, '收件人地址无效'],
    [{ accountId: 'a', to: 'x@y.cn, bad' }, '收件人地址无效'],
    [{ accountId: '', to: 'x@y.cn' }, '请先添加邮箱账号'],
    [{ accountId: 'a', to: '', bcc: 'Hidden <h@y.cn>' }, ''],
    [{ accountId: 'a', to: '"Li, Wei" <li@y.cn>; z@y.cn' }, ''],
  ];
  for (const [fields, problem] of cases) assert.equal(sendProblem(fields), problem, JSON.stringify(fields));
});

test('mailto links become the composer fields', () => {
  const cases = [
    ['mailto:a@x.cn', { to: 'a@x.cn', cc: '', bcc: '', subject: '', body: '' }],
    ['MAILTO:a@x.cn,b@x.cn?subject=Hi%20there&body=l1%0Al2', { to: 'a@x.cn,b@x.cn', cc: '', bcc: '', subject: 'Hi there', body: 'l1\nl2' }],
    ['mailto:?to=a@x.cn&cc=c@x.cn&cc=d@x.cn&subject=%E4%BD%A0%E5%A5%BD', { to: 'a@x.cn', cc: 'c@x.cn, d@x.cn', bcc: '', subject: '你好', body: '' }],
    ['mailto:a@x.cn?subject=100%&body=a+b', { to: 'a@x.cn', cc: '', bcc: '', subject: '100%', body: 'a+b' }],
    // "+" is a plus (RFC 6068); only "%20" is a space.
    ['mailto:bill+ietf@example.org?cc=c+d@x.cn&subject=1+1%20%3D%202%2B0', { to: 'bill+ietf@example.org', cc: 'c+d@x.cn', bcc: '', subject: '1+1 = 2+0', body: '' }],
    ['  mailto:a%40x.cn?BCC=h@x.cn&x-unknown=1', { to: 'a@x.cn', cc: '', bcc: 'h@x.cn', subject: '', body: '' }],
  ];
  for (const [link, fields] of cases) assert.deepEqual(parseMailto(link), fields, link);
});

test('the signature a message starts with: the account\'s, else the user\'s default for all, else none', () => {
  const sigs = [
    { id: 'sig-a', isDefaultNew: false, isDefaultReply: false },
    { id: 'sig-all', isDefaultNew: true, isDefaultReply: false },
    { id: 'sig-re', isDefaultNew: false, isDefaultReply: true },
  ];
  const cases = [
    ['new', { defaultSigId: 'sig-a' }, sigs, 'sig-a'],
    ['reply', { replySigId: 'sig-a' }, sigs, 'sig-a'],
    ['new', { defaultSigId: '' }, sigs, 'sig-all'],
    ['reply', {}, sigs, 'sig-re'],
    ['new', { defaultSigId: 'sig-gone' }, sigs.slice(0, 1), ''],
    ['new', undefined, [], ''],
  ];
  for (const [kind, account, list, want] of cases) assert.equal(startingSignature(kind, account, list), want, JSON.stringify([kind, account]));
});
