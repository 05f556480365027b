// Receiving mail: "em.syncAccount" for one account or for each in turn
// (the native side runs one sync at a time; a second request would drop
// the first), with the progress and each result in the status bar, and a
// sync of every account when the page starts, unless the user turned it
// off in the settings.

import { prefs } from '../settings/prefs.js';

export const SYNC_FETCH = 50;

export function createSync(app) {
  const { client, t, store } = app;
  let queue = Promise.resolve();
  let pending = 0;

  function accounts() {
    return (store.state.boot && store.state.boot.accounts) || [];
  }

  function progress(text) {
    const el = document.getElementById('job');
    el.textContent = text;
    el.hidden = !text;
  }

  async function one(account, index, count) {
    progress(count > 1 ? t('正在收取 {email}（{i}/{n}）…', { email: account.email, i: index + 1, n: count }) : t('正在收取 {email}…', { email: account.email }));
    const answer = await client.call('em.syncAccount', { accountId: account.id, maxFetch: SYNC_FETCH });
    app.actions.setBoot(answer.bootstrap);
    return answer.newMailCount || 0;
  }

  // Syncs the accounts in order, after any sync asked for earlier;
  // resolves the number of new messages. Every account is tried; the
  // first failure is thrown after the rest.
  async function syncList(list) {
    let fresh = 0;
    let failure = null;
    for (let i = 0; i < list.length; i++) {
      try {
        fresh += await one(list[i], i, list.length);
      } catch (error) {
        error.message = `${list[i].email}: ${t(error.message)}`;
        failure = failure || error;
      }
    }
    app.actions.messagesChanged([], 'SYNC');
    if (fresh > 0 && prefs.get('notifyNewMail')) app.notifier.info(t('收到 {n} 封新邮件', { n: fresh }));
    else if (!failure) app.notifier.info(t('没有新邮件'));
    app.actions.newMail(fresh);
    if (failure) throw failure;
    return fresh;
  }

  function run(list) {
    pending++;
    const mine = queue.then(() => syncList(list));
    queue = mine
      .finally(() => {
        if (--pending === 0) progress('');
      })
      .catch(() => {}); // the caller of each run sees its own failure
    return mine;
  }

  return {
    get busy() {
      return pending > 0;
    },
    syncAll: () => run(accounts()),
    syncAccount: (id) => run(accounts().filter((a) => a.id === id)),
    // At start: every account, errors in the status bar.
    onStart() {
      if (!prefs.get('syncOnStart') || !accounts().length) return;
      run(accounts()).catch((error) => app.notifier.showError(null, error));
    },
  };
}
