// Receiving mail: "em.syncAccount" for one account or for each in turn
// (the native side runs one sync at a time; a second request would drop
// the first), with the progress and each result in the status bar; a sync
// of every account when the page starts and every few minutes while it is
// open, unless the user turned them off in the settings.
//
// One sync fetches at most SYNC_FETCH new messages; a sync that fetched
// that many is asked again until the account's new mail is in.

import { templateValues } from '../core/native-texts.js';
import { errorText, logError } from '../core/notify.js';
import { DEMO_ACCOUNTS } from './demo.js';
import { reloadContacts } from '../organiser/contacts.js';
import { prefs } from '../settings/prefs.js';

export const SYNC_FETCH = 50;
// A bound on the rounds of one account's sync (50 × 400 = 20,000 messages).
const MAX_ROUNDS = 400;

// The sync summaries the store keeps as the account's last status, and
// which of their values is the server inbox's count.
const SUMMARIES = [
  ['IMAP4rev1 (%s:%u) 同步成功: 收件箱共 %d 封，新收取 %d 封邮件', 2],
  ['POP3 (%s:%u) 同步成功: 收件箱共 %d 封，已收取最近 %d 封邮件', 2],
  ['IMAP4rev1 INBOX 同步完成: EXISTS=%d, FETCH=%d', 0],
  ['POP3 收取完成: STAT=%d, RETR=%d (保留服务器副本=%s)', 0],
];

// The server inbox's count in a sync summary, or -1.
export function serverTotal(summary) {
  for (const [template, at] of SUMMARIES) {
    const values = templateValues(template, summary);
    if (values) return values[at];
  }
  return -1;
}

// The error of the account's last sync when it failed (the native side
// keeps the failure, with the server's words, as the last status), else null.
export function lastSyncFailure(account) {
  const values = templateValues('同步失败：%s', account && account.lastStatus);
  return values ? values[0] : null;
}

// Syncs one account until a round fetches less than a full batch:
// {fresh, boot} with the new messages in all and the last bootstrap.
// progress({n, m}) after each round that leaves more to fetch: n fetched
// so far, m the estimate of all new ones (the server's count less what
// the account's inbox holds).
export async function syncRounds(call, account, progress = () => {}) {
  let fresh = 0;
  let boot = null;
  for (let round = 0; round < MAX_ROUNDS; round++) {
    const answer = await call('em.syncAccount', { accountId: account.id, maxFetch: SYNC_FETCH });
    boot = answer.bootstrap || boot;
    const got = answer.newMailCount || 0;
    fresh += got;
    if (got < SYNC_FETCH) break;
    const now = ((boot && boot.accounts) || []).find((a) => a.id === account.id) || {};
    const total = serverTotal(now.lastStatus);
    const left = total >= 0 && Number.isFinite(now.inboxTotal) ? Math.max(0, total - now.inboxTotal) : 0;
    progress({ n: fresh, m: fresh + left });
  }
  return { fresh, boot };
}

export function createSync(app) {
  const { client, t, store } = app;
  let queue = Promise.resolve();
  let pending = 0;
  let timer = 0;

  function accounts() {
    return (store.state.boot && store.state.boot.accounts) || [];
  }

  function progress(text) {
    const el = document.getElementById('job');
    el.textContent = text;
    el.hidden = !text;
  }

  async function one(account, index, count) {
    const place = count > 1 ? t('正在收取 {email}（{i}/{n}）…', { email: account.email, i: index + 1, n: count }) : t('正在收取 {email}…', { email: account.email });
    progress(place);
    const { fresh, boot } = await syncRounds(client.call, account, ({ n, m }) => {
      progress(`${place} ${t('已收取 {n} / {m} 封', { n, m: Math.max(n, m) })}`);
    });
    app.actions.setBoot(boot);
    return fresh;
  }

  // A failed sync answers no bootstrap, but the native side changed the
  // account's last result: the accounts as they are now.
  function refreshAccounts() {
    return client.call('em.bootstrap').then(
      (boot) => app.actions.setBoot(boot),
      (error) => app.notifier.showError(null, error),
    );
  }

  // One error naming every account whose sync failed, a line each; each
  // one's code goes to the log.
  function failureOf(failed) {
    for (const { error } of failed) logError(error);
    const error = new Error(failed.map(({ account, error }) => `${account.email}: ${errorText(error, t)}`).join('\n'));
    error.failed = failed;
    return error;
  }

  // Syncs the accounts in order, after any sync asked for earlier;
  // resolves the number of new messages. Every account is tried; when any
  // failed, an error naming each is thrown after the rest, and no count of
  // the others' new mail is shown in its place. A quiet run (the timer's)
  // says nothing when nothing came.
  async function syncList(list, quiet) {
    let fresh = 0;
    const failed = [];
    for (let i = 0; i < list.length; i++) {
      try {
        fresh += await one(list[i], i, list.length);
      } catch (error) {
        failed.push({ account: list[i], error });
      }
    }
    if (failed.length) await refreshAccounts();
    app.actions.messagesChanged([], 'SYNC');
    if (fresh > 0) await reloadContacts(app);
    if (fresh > 0 || !quiet) app.actions.newMail(fresh);
    if (failed.length) throw failureOf(failed);
    if (fresh > 0 && prefs.get('notifyNewMail')) app.notifier.info(t('收到 {n} 封新邮件', { n: fresh }));
    else if (!quiet && fresh === 0) app.notifier.info(t('没有新邮件'));
    return fresh;
  }

  function run(list, quiet = false) {
    pending++;
    const mine = queue.then(() => syncList(list, quiet));
    queue = mine
      .finally(() => {
        if (--pending === 0) progress('');
      })
      .catch(() => {}); // the caller of each run sees its own failure
    return mine;
  }

  // Every few minutes while the page is open: a sync of every real
  // account unless a sync is running; its errors in the status bar.
  function schedule() {
    clearInterval(timer);
    const minutes = Number(prefs.get('syncEveryMinutes')) || 0;
    if (minutes <= 0) return;
    timer = setInterval(() => {
      const real = accounts().filter((a) => !DEMO_ACCOUNTS.has(a.id));
      if (pending > 0 || !real.length) return;
      run(real, true).catch((error) => app.notifier.showError(null, error));
    }, minutes * 60000);
  }

  return {
    get busy() {
      return pending > 0;
    },
    syncAll: () => run(accounts()),
    syncAccount: (id) => run(accounts().filter((a) => a.id === id)),
    // At start: every account, errors in the status bar; then the timer.
    onStart() {
      schedule();
      if (!prefs.get('syncOnStart') || !accounts().length) return;
      run(accounts()).catch((error) => app.notifier.showError(null, error));
    },
    // After the interval changed in the settings.
    schedule,
  };
}
