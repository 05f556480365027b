// The page: builds the state, the command client and the views, loads the
// language and the mailboxes, fills the inbox, then tells the window it
// may show ("win.ready") and takes what the program was handed.

import { $ } from './core/dom.js';
import { createClient } from './core/bridge.js';
import { createI18n, translateTree } from './core/i18n.js';
import { createNotifier } from './core/notify.js';
import { createStore } from './core/state.js';
import { createBatch } from './mail/batch.js';
import { mountComposer } from './mail/compose.js';
import { mountList } from './mail/list.js';
import { mountReader } from './mail/reader.js';
import { mountAccounts } from './accounts/accounts-dialog.js';
import { createSync } from './accounts/sync.js';
import { mountContacts, reloadContacts } from './organiser/contacts.js';
import { mountCalendar } from './organiser/calendar.js';
import { mountRules } from './organiser/rules.js';
import { mountSignatures } from './organiser/signatures.js';
import { mountDiagnostics } from './organiser/diagnostics.js';
import { mountSettings } from './settings/settings.js';
import { applyTheme } from './settings/theme.js';
import { prefs } from './settings/prefs.js';
import { mountKeyboard } from './shell/keyboard.js';
import { mountLaunch, noteDemoImport } from './shell/launch.js';
import { mountSidebar, folderLabel } from './shell/sidebar.js';
import { mountTitlebar } from './shell/titlebar.js';
import { mountSearch } from './shell/search.js';
import { mountStatus } from './shell/status.js';
import { mountNarrow } from './shell/narrow.js';

const FILTERS = { search: '', scope: 'ALL', sortBy: 'DATE_DESC', unreadOnly: false, starredOnly: false, hasAttachmentOnly: false, groupByThread: false };
// The unified inbox is the INBOX of every account.
const PLACE = { accountId: '', folderId: 'INBOX', tagId: '', contactEmail: '' };
const MOVING = new Set(['DELETE_TRASH', 'DELETE_PERMANENT', 'MOVE_FOLDER', 'MARK_SPAM', 'MARK_NOT_SPAM']);
const FLAGS = { STAR: { isStarred: true }, UNSTAR: { isStarred: false }, MARK_UNREAD: { isRead: false }, MARK_READ: { isRead: true }, TODO: { isTodo: true }, UNTODO: { isTodo: false } };

const client = createClient();
const i18n = createI18n();
const t = i18n.t;
const store = createStore({ boot: null, view: { ...PLACE, ...FILTERS }, detail: null, thread: [], openId: null, contacts: [], composing: false });
const notifier = createNotifier({ t, status: $('#status') });
const app = { client, i18n, t, store, notifier, actions: {} };
// Tests of the real program read the page's state through this.
window.ostrel = app;

app.batch = createBatch(app);
app.sync = createSync(app);
const list = mountList(app);
const reader = mountReader(app);
const composer = mountComposer(app);
const accounts = mountAccounts(app);
const organiser = {
  contacts: mountContacts(app),
  calendar: mountCalendar(app),
  rules: mountRules(app),
  signatures: mountSignatures(app),
  diagnostics: mountDiagnostics(app),
};
const settings = mountSettings(app);
const status = mountStatus(app);

function viewTitle(view) {
  const boot = store.state.boot || {};
  if (view.search) return t('搜索：{q}', { q: view.search });
  if (view.contactEmail) return t('与 {who} 的往来邮件', { who: view.contactEmail });
  if (view.tagId) return ((boot.tags || []).find((tag) => tag.id === view.tagId) || { name: view.tagId }).name;
  const folder = (boot.folders || []).find((f) => f.id === view.folderId);
  if (view.folderId === 'INBOX' && !view.accountId) return t('聚合收件箱');
  const named = { UNIFIED_INBOX: '聚合收件箱', UNREAD: '未读邮件', STARRED: '星标邮件', TODO: '待办邮件', WITH_ATTACH: '带附件', VIP: '重要联系人', TODAY: '今天', ALL_MAIL: '全部邮件' };
  const place = folder ? folderLabel(folder, i18n) : t(named[view.folderId] || view.folderId);
  const account = (boot.accounts || []).find((a) => a.id === view.accountId);
  return account ? `${place} · ${account.email}` : place;
}

function showView() {
  const view = store.state.view;
  $('#list-title').textContent = viewTitle(view);
  $('#sort-by').value = view.sortBy;
  $('#filter-unread').checked = view.unreadOnly;
  $('#filter-starred').checked = view.starredOnly;
  $('#filter-attach').checked = view.hasAttachmentOnly;
  $('#filter-thread').checked = view.groupByThread;
}

Object.assign(app.actions, {
  setBoot(boot) {
    if (!boot) return;
    store.state.boot = boot;
    store.emit('boot', boot);
    showView();
  },
  async refreshBoot() {
    app.actions.setBoot(await client.call('em.bootstrap'));
  },
  reloadContacts: () => reloadContacts(app),
  // A new place (with keep: the same place, other filters); the list
  // starts again.
  openView(next, { keep = false } = {}) {
    const current = store.state.view;
    store.state.view = keep ? { ...current, ...next } : { ...current, ...PLACE, search: '', ...next };
    showView();
    store.emit('view', store.state.view);
    return list.reload();
  },
  // A click, Enter or a link opens the message (with edit, a draft opens
  // in the composer); the cursor's moves only show it.
  openMessage(id, { edit = false } = {}) {
    if (composer.isOpen) return undefined;
    if (edit && list.isDraft(id)) return notifier.run($('#list-pane'), () => app.actions.editDraft(id));
    return reader.open(id);
  },
  listItem: (id) => list.find(id),
  patchListItem: (id, changes) => list.patch(id, changes),
  // After an action on messages: the list again, and the open message
  // closed when it left, or its flags brought up to date.
  messagesChanged(ids, action) {
    list.refresh();
    const open = store.state.detail;
    if (!open || !ids.includes(open.id)) return;
    if (MOVING.has(action)) reader.close();
    else if (FLAGS[action]) {
      Object.assign(open, FLAGS[action]);
      reader.update();
    }
  },
  compose: (fields) => composer.open(fields || {}),
  composeMailto: (raw) => composer.mailto(raw),
  reply: (m, all) => composer.reply(m, all),
  forward: (m) => composer.forward(m),
  async editDraft(id) {
    const answer = await client.callOk('em.messageDetail', { id, markRead: false, blockExternalImages: true }, { code: 'EDETAIL', message: t('无法打开邮件') });
    await composer.editDraft(answer.message);
  },
  deleteOpen(forever) {
    const m = store.state.detail;
    if (!m) return undefined;
    return forever || m.folderId === 'TRASH' ? app.batch.deleteForever([m.id]) : app.batch.update('DELETE_TRASH', [m.id]);
  },
  // An .eml file the user picks goes into the inbox of the account shown
  // (or none) and opens.
  async importEml() {
    const answer = await client.call('em.pickImportEml', { accountId: store.state.view.accountId || '', folderId: 'INBOX' });
    if (!answer || answer.cancelled) return;
    app.actions.setBoot(answer.bootstrap);
    await app.actions.openView({ folderId: 'INBOX' });
    app.actions.openMessage(answer.msgId);
    noteDemoImport(app, answer);
  },
  accounts: (options) => accounts.open(options),
  organiser: (kind) => organiser[kind].open(),
  settings: () => settings.open(),
  savedFile: (text, path) => status.saved(text, path),
  newMail(count) {
    document.title = count > 0 ? `(${count}) ${t('霁屿邮件')}` : t('霁屿邮件');
  },
});

const search = mountSearch(app);
mountSidebar(app);
mountNarrow();
const launch = mountLaunch(app);
const chosen = () => list.chosen();
const onMessage = (fn) => () => {
  const m = store.state.detail || (list.selection.focus && list.find(list.selection.focus));
  if (!m) return undefined;
  return notifier.run($('#reader'), async () => {
    const detail = store.state.detail && store.state.detail.id === m.id ? store.state.detail : null;
    if (!detail) {
      await reader.open(m.id);
    }
    return fn(store.state.detail);
  });
};
const batch = (action) => () => notifier.run($('#list-pane'), () => app.batch.update(action, chosen()));
mountKeyboard(app, {
  compose: () => app.actions.compose(),
  reply: onMessage((m) => composer.reply(m, false)),
  replyAll: onMessage((m) => composer.reply(m, true)),
  forward: onMessage((m) => composer.forward(m)),
  quickReply: onMessage(() => reader.focusQuickReply()),
  search: () => search.focus(),
  next: () => list.move(1, false),
  previous: () => list.move(-1, false),
  extendNext: () => list.move(1, true),
  extendPrevious: () => list.move(-1, true),
  first: () => list.moveTo('first'),
  last: () => list.moveTo('last'),
  open: () => list.openCursor(),
  toggleSelect: () => list.toggleSelect(),
  selectAll: () => list.selectAll(),
  toggleStar: () => {
    const m = list.find(chosen()[0]);
    return m && batch(m.isStarred ? 'UNSTAR' : 'STAR')();
  },
  toggleRead: () => {
    const m = list.find(chosen()[0]);
    return m && batch(m.isRead ? 'MARK_UNREAD' : 'MARK_READ')();
  },
  markRead: batch('MARK_READ'),
  markUnread: batch('MARK_UNREAD'),
  delete: () => notifier.run($('#list-pane'), () => list.remove(false)),
  deleteForever: () => notifier.run($('#list-pane'), () => list.remove(true)),
  spam: () => batch(store.state.view.folderId === 'SPAM' ? 'MARK_NOT_SPAM' : 'MARK_SPAM')(),
  move: () => notifier.run($('#list-pane'), () => app.batch.move(chosen())),
  toggleTodo: () => {
    const m = list.find(chosen()[0]);
    return m && notifier.run($('#list-pane'), () => app.batch.setTodo(chosen(), !m.isTodo));
  },
  viewSource: () => reader.showSource(),
  exportEml: () => reader.exportEml(),
  sync: () => notifier.run($('#sync-all'), () => app.sync.syncAll()),
  send: () => composer.send(),
  saveDraft: () => composer.saveDraft(),
  escape: () => {
    if (document.querySelector('dialog[open]')) return;
    if (composer.isOpen) composer.discard();
    else if (search.active()) search.clear();
  },
});

$('#banner-close').addEventListener('click', () => ($('#banner').hidden = true));
$('#sync-all').addEventListener('click', (e) => notifier.run(e.currentTarget, () => app.sync.syncAll()));
$('#open-accounts').addEventListener('click', () => accounts.open());
$('#open-settings').addEventListener('click', () => settings.open());

i18n.onChange(() => {
  translateTree(document.body, t);
  document.documentElement.lang = i18n.english() ? 'en' : 'zh-CN';
  showView();
  store.emit('lang');
});

// A store nothing was ever put in gets the demo workspace, so a first
// start shows what the program does; the user adds an account beside it.
const neverUsed = (boot) => {
  const c = (boot && boot.smartCounts) || {};
  return !!boot && !(boot.accounts || []).length && !c.totalMessages && !c.totalContacts && !c.totalEvents && !c.totalRules;
};

// What the store set aside at start-up (a file that did not load) stays
// in view until the user closes it.
function showStoreIssues(issues) {
  const list = (Array.isArray(issues) ? issues : issues ? [issues] : []).map(String).filter(Boolean);
  const banner = $('#banner');
  $('#banner-text').textContent = list.join('\n');
  banner.hidden = list.length === 0;
}

function documentLoaded() {
  if (document.readyState === 'complete') return Promise.resolve();
  return new Promise((resolve) => window.addEventListener('load', resolve, { once: true }));
}

async function start() {
  applyTheme(prefs.get('theme'));
  mountTitlebar({ client, notifier });
  try {
    // Without its bundle the page stays in Chinese, and says why.
    i18n.setBundle(await client.call('i18n.bundle').catch((error) => (notifier.showError(null, error), null)));
    let boot = await client.call('em.bootstrap');
    if (neverUsed(boot)) boot = await client.call('em.resetDemo');
    app.actions.setBoot(boot);
    showStoreIssues(boot.storeIssues);
    await app.actions.openView({ accountId: '', folderId: 'INBOX' });
    $('#message-list').focus();
    status.noteRestart();
  } catch (error) {
    notifier.showError(null, error);
  } finally {
    // Ready means drawn as the user will see it: the stylesheets are in
    // (module scripts may run before them) and the inbox is filled.
    await documentLoaded();
    client.call('win.ready').catch((error) => notifier.showError(null, error));
  }
  app.actions.reloadContacts();
  await launch.take();
  app.sync.onStart();
}

start();
