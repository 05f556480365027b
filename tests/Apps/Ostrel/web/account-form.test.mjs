// The account form's model: command arguments, presets, ports and the
// checks before a test or a save.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { EMPTY_ACCOUNT, accountProblem, applyPreset, followPort, fromAccount, receivePort, smtpPort, toArgs } from '../../../../Apps/Ostrel/web/js/accounts/account-form.js';

const good = { ...EMPTY_ACCOUNT, email: 'alice@mail.test', recvHost: 'imap.mail.test', smtpHost: 'smtp.mail.test' };

test('arguments have the types the commands read', () => {
  const args = toArgs({ ...good, recvPort: '1993', recvProto: '1', keepCopyOnServer: 'on', allowInsecureTls: 0, recvHost: '  imap.mail.test ', passwordOrToken: ' s3cret ' });
  assert.equal(args.recvPort, 1993);
  assert.equal(args.recvProto, 1);
  assert.equal(args.keepCopyOnServer, true);
  assert.equal(args.allowInsecureTls, false);
  assert.equal(args.recvHost, 'imap.mail.test');
  assert.equal(args.passwordOrToken, ' s3cret ', 'a secret is sent as typed');
  assert.deepEqual(Object.keys(args).sort(), Object.keys(EMPTY_ACCOUNT).sort());
});

test('an account from the bootstrap never carries secrets into the form', () => {
  const values = fromAccount({ ...good, id: 'acc-1', passwordOrToken: 'leak', proxyPassword: 'leak', inboxUnread: 3 });
  assert.equal(values.passwordOrToken, '');
  assert.equal(values.proxyPassword, '');
  assert.equal(values.id, 'acc-1');
  assert.ok(!('inboxUnread' in values));
});

test('a preset sets the servers and the provider, and leaves the rest', () => {
  const preset = { id: 'gmail', recvHost: 'imap.gmail.com', recvPort: 993, recvProto: 0, recvSecurity: 0, smtpHost: 'smtp.gmail.com', smtpPort: 465, smtpSecurity: 0, saslMech: 0, notes: 'x' };
  const out = applyPreset({ ...good, displayName: 'Alice', recvPort: 143 }, preset);
  assert.equal(out.recvHost, 'imap.gmail.com');
  assert.equal(out.recvPort, 993);
  assert.equal(out.providerId, 'gmail');
  assert.equal(out.displayName, 'Alice');
  assert.equal(applyPreset(good, null), good);
});

test('ports follow the protocol and security unless the user typed one', () => {
  const cases = [
    [0, 0, 993],
    [0, 1, 143],
    [0, 2, 143],
    [1, 0, 995],
    [1, 1, 110],
  ];
  for (const [proto, security, port] of cases) assert.equal(receivePort(proto, security), port);
  assert.deepEqual([smtpPort(0), smtpPort(1), smtpPort(2)], [465, 587, 25]);
  assert.equal(followPort(993, 993, 143), 143);
  assert.equal(followPort(1993, 993, 143), 1993);
  assert.equal(followPort('', 993, 143), 143);
});

test('what stops a test or a save', () => {
  const cases = [
    [{}, '邮箱地址不能为空'],
    [{ email: 'alice' }, '邮箱地址格式不正确'],
    [{ recvHost: '' }, '请填写收信服务器'],
    [{ smtpHost: ' ' }, '请填写发信服务器'],
    [{ recvPort: 0 }, '端口必须在 1 到 65535 之间'],
    [{ smtpPort: 70000 }, '端口必须在 1 到 65535 之间'],
    [{ proxyType: 1, proxyHost: '', proxyPort: 1080 }, '请填写代理服务器和端口'],
    [{ proxyType: 2, proxyHost: '127.0.0.1', proxyPort: 8080 }, ''],
    [{}, ''],
  ];
  cases[0][0] = { email: '' };
  for (const [change, problem] of cases) assert.equal(accountProblem({ ...good, ...change }), problem, JSON.stringify(change));
});
