// The whole page in a DOM (jsdom) against a scripted native side: what it
// shows stays true. The composer is titled as the reply it is; a draft
// saved while Drafts is shown is in the list; the reader shows no message
// of another folder beside Drafts once the composer gives the pane back,
// and none of a deleted account; a refused rule says so in its dialog; a
// reopened draft's addresses read as the reader shows them; the rule
// editor names folders as the sidebar does; whom a send or a quick reply
// wrote to is offered in the next composer, without a sync.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { fileURLToPath } from 'node:url';
import { scripted, startPage, until } from '../../../node/page-dom.mjs';

const web = fileURLToPath(new URL('../../../../Apps/Ostrel/web/', import.meta.url));

const FOLDERS = ['INBOX', 'SENT', 'DRAFTS', 'TRASH'].map((id, order) => ({ id, name: id, role: id.toLowerCase(), order }));
// Folders as the store names them, in Chinese with an English name; a
// user's own folder carries its own name in both.
FOLDERS.push(
  { id: 'ARCHIVE', name: '归档邮件', nameEn: 'Archive', role: 'archive', order: 4 },
  { id: 'TODO', name: '待办跟进', nameEn: 'Todo & Follow-up', role: 'todo', order: 5 },
  { id: 'f-1', name: '项目资料', nameEn: '项目资料', role: 'custom', order: 6 },
);
const ACCOUNTS = [
  { id: 'acc-me', email: 'me@mail.test', displayName: 'Me', recvProtoName: 'IMAP', recvHost: 'imap.mail.test', recvPort: 993 },
  { id: 'acc-old', email: 'old@mail.test', displayName: 'Old', recvProtoName: 'IMAP', recvHost: 'imap.old.test', recvPort: 993 },
];
// "王芳" as the demo draft stores it.
const ENCODED_TO = '=?UTF-8?B?546L6Iqz?= <wang.fang@mail.test>';

const native = scripted({
  accounts: [...ACCOUNTS],
  rules: [],
  contacts: [],
  // As the store's send does: each To recipient kept as a contact.
  harvest(list) {
    for (const address of String(list || '').split(',')) {
      const email = (/<([^>]*)>/.exec(address) || [address, address])[1].trim();
      if (email && !this.contacts.some((c) => c.email === email)) this.contacts.push({ id: `ct-${this.contacts.length + 1}`, name: email.split('@')[0], email });
    }
  },
  inbox: [
    { id: 'm1', accountId: 'acc-me', folderId: 'INBOX', subject: 'From a friend', fromName: 'Ann', fromAddr: 'ann@mail.test', toList: 'me@mail.test', ccList: 'bo@mail.test', dateSec: 1790000000, isRead: true },
    { id: 'm2', accountId: 'acc-old', folderId: 'INBOX', subject: 'Old account mail', fromName: 'Cy', fromAddr: 'cy@old.test', toList: 'old@mail.test', dateSec: 1789990000, isRead: true },
  ],
  drafts: [{ id: 'd1', accountId: 'acc-me', folderId: 'DRAFTS', isDraft: true, subject: 'Demo draft', toList: ENCODED_TO, ccList: '', isRead: true, dateSec: 1789980000 }],
  boot() {
    return { accounts: this.accounts, folders: FOLDERS, tags: [], smartCounts: { totalMessages: this.inbox.length } };
  },
  find(id) {
    return this.inbox.find((m) => m.id === id) || this.drafts.find((m) => m.id === id);
  },
  answer(method, args) {
    switch (method) {
      case 'em.bootstrap':
        return this.boot();
      case 'em.queryMessages': {
        const all = args.folderId === 'DRAFTS' ? this.drafts : this.inbox.filter((m) => this.accounts.some((a) => a.id === m.accountId));
        return { items: all.slice(args.offset, args.offset + args.limit), totalMatched: all.length, hasMore: false };
      }
      case 'em.messageDetail': {
        const m = this.find(args.id);
        if (!m) throw Object.assign(new Error('邮件不存在'), { code: 'EDETAIL' });
        return { ok: true, message: { ...m, textBody: 'Body' }, threadMessages: [] };
      }
      case 'em.saveDraft': {
        const id = `d${this.drafts.length + 1}`;
        this.drafts.unshift({ id, accountId: args.accountId, folderId: 'DRAFTS', isDraft: true, subject: args.subject, toList: args.to, isRead: true, dateSec: 1790000100 });
        return { draftId: id, bootstrap: this.boot() };
      }
      case 'em.sendMail':
        this.harvest(args.toList);
        return { ok: true, sentMessageCount: 1, bootstrap: this.boot() };
      case 'em.quickReply':
        // The reply goes to the sender; a reply to all copies the Cc.
        this.harvest(this.find(args.id).fromAddr);
        return { ok: true, sentMessageCount: 1, bootstrap: this.boot() };
      case 'em.contacts':
        return [...this.contacts];
      case 'em.deleteAccount':
        this.accounts = this.accounts.filter((a) => a.id !== args.id);
        return { ok: true, bootstrap: this.boot() };
      case 'em.signaturesAndTemplates':
        return { signatures: [], templates: [] };
      case 'em.rules':
        return this.rules;
      case 'em.saveRule':
        return [{ id: 'r1', ...args }];
    }
  },
});

const app = await startPage(web, native);
const $ = (s) => document.querySelector(s);
const rows = () => Array.from(document.querySelectorAll('#message-list li.msg'));
const shownId = () => $('#reader article.message')?.dataset.id || null;
const settle = async () => {
  for (let i = 0; i < 20; i++) await new Promise((resolve) => setTimeout(resolve, 0));
};
await until(() => rows().length === 2, 'the inbox');

async function waitFor(fn, what) {
  await until(fn, what);
  return fn();
}

// A test that failed may have left the composer or a dialog open.
function reset() {
  for (const open of [...document.querySelectorAll('dialog[open]')].reverse()) open.querySelector('.dialog-close').click();
  $('#composer').hidden = true;
  $('#reader').hidden = false;
  app.store.state.composing = false;
}

async function showFolder(folderId, count) {
  reset();
  await app.actions.openView({ folderId });
  await until(() => rows().length === count, `${folderId} listed`);
}

async function openRow(id) {
  document.getElementById(`m-${id}`).dispatchEvent(new window.MouseEvent('click', { bubbles: true }));
  await until(() => shownId() === id, `message ${id} in the reader`);
}

async function clickDraft(id) {
  document.getElementById(`m-${id}`).dispatchEvent(new window.MouseEvent('click', { bubbles: true }));
  await until(() => !$('#composer').hidden && $('#c-subject').value === native.find(id).subject, `draft ${id} in the composer`);
}

test('Reply All opens a composer titled Reply All, Reply one titled Reply', async () => {
  await showFolder('INBOX', 2);
  await openRow('m1');
  for (const [action, title] of [['replyAll', '全部回复'], ['reply', '回复']]) {
    $(`#reader [data-action=${action}]`).click();
    await until(() => !$('#composer').hidden, 'the composer');
    assert.equal($('#compose-title').textContent, title, action);
    $('#c-discard').click();
    await until(() => $('#composer').hidden, 'the composer closes');
  }
});

test('a draft saved while Drafts is shown appears in the list at once', async () => {
  await showFolder('DRAFTS', native.drafts.length);
  const before = rows().length;
  await app.actions.compose();
  $('#c-subject').value = 'Written just now';
  $('#c-draft').click();
  await until(() => native.last('em.saveDraft'), 'the save');
  await until(() => rows().length === before + 1, 'the saved draft listed');
  assert.ok(rows().some((row) => row.textContent.includes('Written just now')));
  $('#c-discard').click();
  await until(() => $('#composer').hidden, 'the composer closes');
});

test('a reopened draft shows its addresses decoded, as the reader does', async () => {
  await showFolder('DRAFTS', native.drafts.length);
  await clickDraft('d1');
  assert.equal($('#c-to').value, '王芳 <wang.fang@mail.test>');
  $('#c-discard').click();
  await until(() => $('#composer').hidden, 'the composer closes');
});

// How the composer gives the pane back: a send, or the Escape key.
const LEAVES = {
  send: () => $('#composer').dispatchEvent(new window.Event('submit', { cancelable: true })),
  Escape: () => document.dispatchEvent(new window.KeyboardEvent('keydown', { key: 'Escape', bubbles: true })),
};

for (const [how, leave] of Object.entries(LEAVES)) {
  test(`after ${how} from a draft the reader shows no message of another folder beside Drafts`, async () => {
    await showFolder('INBOX', 2);
    await openRow('m1');
    await showFolder('DRAFTS', native.drafts.length);
    await clickDraft('d1');
    $('#c-to').value = 'ann@mail.test';
    leave();
    await until(() => $('#composer').hidden, 'the composer closes');
    await settle();
    assert.equal(shownId(), null, 'the inbox message is not beside the drafts');
    assert.ok($('#reader .overview'), 'the reader shows the overview');
  });
}

test('whom a send or a quick reply wrote to is offered in the next composer, without a sync', async () => {
  const syncs = () => native.calls.filter(([m]) => m === 'em.syncAccount').length;
  const before = syncs();
  // What the To field of a new composer offers for the typed text.
  const offered = async (typed) => {
    reset();
    await app.actions.compose();
    const to = $('#c-to');
    to.value = typed;
    to.setSelectionRange(typed.length, typed.length);
    to.dispatchEvent(new window.InputEvent('input', { bubbles: true, data: typed.slice(-1) }));
    return $('#c-suggest').hidden ? [] : Array.from(document.querySelectorAll('#c-suggest li'), (li) => li.textContent);
  };
  // The same once the page has had a few turns to take what it was given.
  const offeredSoon = async (typed) => {
    await settle();
    return offered(typed);
  };
  assert.deepEqual(await offered('new'), [], 'nobody before the send');
  $('#c-to').value = 'new.person@mail.test';
  $('#c-subject').value = 'Hello';
  LEAVES.send();
  await until(() => $('#composer').hidden, 'the send');
  assert.deepEqual(await offeredSoon('new'), ['new.person <new.person@mail.test>'], 'after a send');

  assert.deepEqual(await offered('cy'), [], 'nobody before the quick reply');
  await showFolder('INBOX', 2);
  await openRow('m2');
  $('#quick-reply').value = 'Thanks';
  $('#reader [data-action=quickReply]').click();
  await until(() => native.last('em.quickReply'), 'the quick reply');
  assert.deepEqual(await offeredSoon('cy'), ['cy <cy@old.test>'], 'after a quick reply');
  assert.equal(syncs(), before, 'no sync asked');
  reset();
});

test('the message of a deleted account leaves the reader, through a folder change and a search', async () => {
  await showFolder('INBOX', 2);
  await openRow('m2');
  $('#open-accounts').click();
  const row = await waitFor(() => $('dialog[open] .account-row[data-account=acc-old]'), 'the accounts');
  row.querySelector('button.danger').click();
  const confirm = await waitFor(() => [...document.querySelectorAll('dialog[open] .dialog-buttons button.danger')].pop(), 'the question');
  confirm.click();
  await until(() => native.last('em.deleteAccount'), 'the delete');
  await settle();
  for (const dialog of document.querySelectorAll('dialog[open]')) dialog.querySelector('.dialog-close').click();
  assert.equal(shownId(), null, 'right after the delete');
  await showFolder('DRAFTS', native.drafts.length);
  assert.equal(shownId(), null, 'after a folder change');
  await app.actions.openView({ folderId: 'INBOX', search: 'mail' });
  await settle();
  assert.equal(shownId(), null, 'after a search');
  native.accounts = [...ACCOUNTS];
  await app.actions.refreshBoot();
});

test('a rule with an empty condition is refused in the rule dialog', async () => {
  reset();
  app.notifier.info('');
  app.actions.organiser('rules');
  const add = await waitFor(() => [...document.querySelectorAll('dialog[open] button.primary')].find((b) => b.textContent === '新建规则'), 'the rules');
  add.click();
  await until(() => document.querySelectorAll('dialog[open]').length === 2, 'the rule dialog');
  const dialog = [...document.querySelectorAll('dialog[open]')].pop();
  [...dialog.querySelectorAll('.dialog-buttons button.primary')].pop().click();
  await until(() => !dialog.querySelector('.error-slot').hidden, 'the refusal in the dialog');
  assert.equal(dialog.querySelector('.error-slot').textContent, '请填写条件内容');
  assert.equal($('#status').textContent, '', 'nothing behind the dialog');
  assert.equal(native.last('em.saveRule'), undefined);
  for (const open of [...document.querySelectorAll('dialog[open]')].reverse()) open.querySelector('.dialog-close').click();
});

test('the rule editor names each folder as the sidebar does, on either page', async () => {
  reset();
  native.rules = [{ id: 'r9', name: 'Reports', enabled: true, condField: 'SUBJECT', condOp: 'CONTAINS', condValue: 'report', actionMoveFolder: 'ARCHIVE', actionAddTag: '', hitCount: 0 }];
  const sidebar = () => FOLDERS.map((f) => $(`#sidebar [data-nav="folder:${f.id}"] .nav-label`).textContent);
  for (const [lang, archive] of [['en', 'Archive'], ['zh', '归档邮件']]) {
    app.i18n.setBundle({ lang, eff: lang, dict: {} });
    await until(() => sidebar()[4] === archive, `the ${lang} sidebar`);
    app.actions.organiser('rules');
    const row = await waitFor(() => $('dialog[open] .record-row[data-rule=r9]'), 'the rules');
    row.querySelector('button').click();
    await until(() => document.querySelectorAll('dialog[open]').length === 2, 'the rule dialog');
    const move = [...document.querySelectorAll('dialog[open]')].pop().querySelector('select[name=actionMoveFolder]');
    assert.deepEqual([...move.options].slice(1).map((o) => o.textContent), sidebar(), lang);
    assert.equal(move.selectedOptions[0].textContent, archive, `the rule's action, ${lang}`);
    for (const open of [...document.querySelectorAll('dialog[open]')].reverse()) open.querySelector('.dialog-close').click();
  }
  native.rules = [];
});
