// Syncing: one "em.syncAccount" fetches at most a batch; the page asks
// again until the account's new mail is in, and says how far it is.
import { mock, test } from 'node:test';
import assert from 'node:assert/strict';
import { SYNC_FETCH, createSync, lastSyncFailure, serverTotal, syncRounds } from '../../../../Apps/Ostrel/web/js/accounts/sync.js';

// A server inbox of `total` messages of which the store holds `held`; each
// sync takes up to maxFetch of the rest and answers as the bridge does.
function fakeServer(total, held) {
  const calls = [];
  async function call(method, args) {
    calls.push({ method, ...args });
    const got = Math.min(args.maxFetch, total - held);
    held += got;
    const lastStatus = `IMAP4rev1 (127.0.0.1:993) 同步成功: 收件箱共 ${total} 封，新收取 ${got} 封邮件`;
    return { ok: true, newMailCount: got, bootstrap: { accounts: [{ id: 'acc-1', lastStatus, inboxTotal: held }] } };
  }
  return { call, calls };
}

test('a sync that fetched a full batch is asked again until the new mail is in', async () => {
  const server = fakeServer(150, 10);
  const steps = [];
  const { fresh, boot } = await syncRounds(server.call, { id: 'acc-1' }, (p) => steps.push(`${p.n} of ${p.m}`));
  assert.equal(fresh, 140);
  assert.equal(server.calls.length, 3);
  assert.ok(server.calls.every((c) => c.method === 'em.syncAccount' && c.accountId === 'acc-1' && c.maxFetch === SYNC_FETCH));
  assert.deepEqual(steps, ['50 of 140', '100 of 140']);
  assert.equal(boot.accounts[0].inboxTotal, 150);
});

test('a sync that fetched less than a batch is the last; exactly a batch asks once more', async () => {
  let server = fakeServer(30, 0);
  assert.equal((await syncRounds(server.call, { id: 'acc-1' })).fresh, 30);
  assert.equal(server.calls.length, 1);
  server = fakeServer(SYNC_FETCH, 0);
  assert.equal((await syncRounds(server.call, { id: 'acc-1' })).fresh, SYNC_FETCH);
  assert.equal(server.calls.length, 2);
});

test('a failed round ends the sync with its error', async () => {
  let n = 0;
  const call = async () => {
    if (++n === 2) throw new Error('DNS 解析失败: x');
    return { newMailCount: SYNC_FETCH, bootstrap: null };
  };
  await assert.rejects(syncRounds(call, { id: 'a' }), /DNS/);
});

test('the server inbox count is read from each kind of sync summary', () => {
  assert.equal(serverTotal('IMAP4rev1 (mail.example.org:993) 同步成功: 收件箱共 104 封，新收取 50 封邮件'), 104);
  assert.equal(serverTotal('POP3 (mail.example.org:995) 同步成功: 收件箱共 7 封，已收取最近 7 封邮件'), 7);
  assert.equal(serverTotal('IMAP4rev1 INBOX 同步完成: EXISTS=3, FETCH=1'), 3);
  assert.equal(serverTotal('POP3 收取完成: STAT=2, RETR=2 (保留服务器副本=是)'), 2);
  assert.equal(serverTotal('已配置就绪'), -1);
  assert.equal(serverTotal(undefined), -1);
});

test('a sync that brought mail hands the address completion the contacts it collected', async () => {
  globalThis.document = { getElementById: () => ({ textContent: '', hidden: true }) };
  const methods = [];
  const client = {
    async call(method) {
      methods.push(method);
      if (method === 'em.syncAccount') return { newMailCount: 2, bootstrap: { accounts: [{ id: 'acc-1', email: 'a@x.cn' }] } };
      if (method === 'em.contacts') return { contacts: [{ email: 'old@x.cn' }, { email: 'carol@mail.test', groupName: '往来联系人' }] };
      throw new Error(method);
    },
  };
  const app = {
    client,
    t: (text) => text,
    store: { state: { boot: { accounts: [{ id: 'acc-1', email: 'a@x.cn' }] }, contacts: [{ email: 'old@x.cn' }] } },
    actions: { setBoot() {}, messagesChanged() {}, newMail() {} },
    notifier: { info() {}, showError() {} },
  };
  assert.equal(await createSync(app).syncAll(), 2);
  assert.deepEqual(methods, ['em.syncAccount', 'em.contacts']);
  assert.deepEqual(
    app.store.state.contacts.map((c) => c.email),
    ['old@x.cn', 'carol@mail.test'],
  );
  delete globalThis.document;
});

test('while the page is open the real accounts are synced every few minutes', async () => {
  globalThis.document = { getElementById: () => ({ textContent: '', hidden: true }) };
  mock.timers.enable({ apis: ['setInterval'] });
  const synced = [];
  const accounts = [
    { id: 'acc-work', email: 'demo@x.cn' },
    { id: 'acc-7', email: 'me@x.cn' },
  ];
  const app = {
    client: { call: async (method, args) => (synced.push(args.accountId), { newMailCount: 0, bootstrap: null }) },
    t: (text) => text,
    store: { state: { boot: { accounts } } },
    actions: { setBoot() {}, messagesChanged() {}, newMail() {} },
    notifier: { info() {}, showError() {} },
  };
  const sync = createSync(app);
  sync.onStart();
  await new Promise((resolve) => setImmediate(resolve));
  assert.deepEqual(synced, ['acc-work', 'acc-7'], 'every account at start');
  for (let minute = 1; minute <= 10; minute++) {
    mock.timers.tick(60000);
    await new Promise((resolve) => setImmediate(resolve));
  }
  assert.deepEqual(synced, ['acc-work', 'acc-7', 'acc-7', 'acc-7'], 'the real account every 5 minutes');
  mock.timers.reset();
  delete globalThis.document;
});

test('every failed account is reported, and the others’ new mail is not shown in their place', async () => {
  globalThis.document = { getElementById: () => ({ textContent: '', hidden: true }) };
  const refused = { 'acc-a': '无法连接到服务器 127.0.0.1:9 (code=7)', 'acc-b': 'POP3 密码/授权码认证失败: -ERR [AUTH] Authentication failed.' };
  const accounts = [
    { id: 'acc-work', email: 'demo@demo.test' },
    { id: 'acc-a', email: 'a@mail.test', lastStatus: 'IMAP4rev1 (127.0.0.1:993) 同步成功: 收件箱共 3 封，新收取 0 封邮件' },
    { id: 'acc-b', email: 'b@mail.test', lastStatus: 'POP3 (127.0.0.1:995) 同步成功: 收件箱共 2 封，已收取最近 0 封邮件' },
  ];
  const notices = [];
  const boots = [];
  const app = {
    client: {
      async call(method, args) {
        if (method === 'em.bootstrap') return { accounts };
        if (method === 'em.contacts') return [];
        const error = refused[args.accountId];
        if (!error) return { newMailCount: 3, bootstrap: { accounts } };
        accounts.find((a) => a.id === args.accountId).lastStatus = `同步失败：${error}`;
        throw Object.assign(new Error(error), { code: 'ESYNC' });
      },
    },
    t: (text, values) => (values ? text.replace(/\{(\w+)\}/g, (all, name) => values[name]) : text),
    store: { state: { boot: { accounts } } },
    actions: { setBoot: (boot) => boots.push(boot), messagesChanged() {}, newMail() {} },
    notifier: { info: (text) => notices.push(text), showError() {} },
  };
  const warn = console.warn;
  console.warn = () => {};
  try {
    const failure = await createSync(app)
      .syncAll()
      .then(
        () => null,
        (error) => error,
      );
    assert.ok(failure, 'the sync fails');
    assert.deepEqual(failure.message.split('\n'), [`a@mail.test: ${refused['acc-a']}`, `b@mail.test: ${refused['acc-b']}`]);
    assert.deepEqual(notices, [], 'no "收到 3 封新邮件" for the demo account');
    const last = boots.pop().accounts;
    assert.deepEqual(
      last.map(lastSyncFailure),
      [null, refused['acc-a'], refused['acc-b']],
      'the accounts as the failures left them',
    );
  } finally {
    console.warn = warn;
    delete globalThis.document;
  }
});
