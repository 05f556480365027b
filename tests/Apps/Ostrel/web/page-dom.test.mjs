// The whole page in a DOM (jsdom) against a scripted native side: what the
// user typed survives a star, a sync and a list refresh; a cursor move
// redraws no row; the composer says which signature it adds and never
// starts with another account's; an invitation claims no answer the user
// did not give; a forward and a reopened draft carry their attachments;
// the protocol inspector shows the answer to the last thing asked.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { fileURLToPath } from 'node:url';
import { scripted, startPage, until } from '../../../node/page-dom.mjs';
import { longDate } from '../../../../Apps/Ostrel/web/js/core/format.js';

const web = fileURLToPath(new URL('../../../../Apps/Ostrel/web/', import.meta.url));

const FOLDERS = ['INBOX', 'STARRED', 'TODO', 'SENT', 'DRAFTS', 'ARCHIVE', 'SPAM', 'TRASH'].map((id, order) => ({ id, name: id, role: id.toLowerCase(), order }));
const ROWS = 300;

function item(i, extra = {}) {
  return { id: `m${i}`, accountId: 'acc-real', folderId: 'INBOX', subject: `Subject ${i}`, fromName: `Sender ${i}`, fromAddr: `s${i}@mail.test`, toList: 'me@mail.test', dateSec: 1790000000 - i * 60, isRead: true, isStarred: false, snippet: `text ${i}`, ...extra };
}

// The native side: a real account beside the demo's signatures (as in the
// first session after adding one), a long inbox, a draft with an
// attachment and an invitation nobody answered.
const native = scripted({
  inbox: Array.from({ length: ROWS }, (_, i) => item(i)),
  events: [{ id: 'ev-101', uid: 'ev-101@demo.test', rsvp: 'NEEDS-ACTION' }],
  signatures: [
    { id: 'sig-work', name: 'Demo work', htmlContent: '<b>Demo Person</b><br>demo@demo.test', isDefaultNew: false, isDefaultReply: false },
    { id: 'sig-mine', name: 'Mine', htmlContent: '<div>Me, the user</div>', isDefaultNew: false, isDefaultReply: false },
  ],
  account: { id: 'acc-real', email: 'me@mail.test', displayName: 'Me', defaultSigId: '', replySigId: '', signatureText: '' },
  missing: new Set(),
  tracesHeld: Promise.resolve(),
  boot() {
    return { accounts: [this.account], folders: FOLDERS, tags: [], smartCounts: { totalMessages: ROWS } };
  },
  detail(id) {
    if (id === 'd1')
      return { id, accountId: 'acc-real', folderId: 'DRAFTS', isDraft: true, toList: 'ann@mail.test', subject: 'Plan draft', textBody: 'Half written', priority: 1, attachments: [{ id: 'att-d', fileName: 'plan.txt', sizeBytes: 5 }] };
    if (id === 'inv')
      return { id, accountId: 'acc-real', folderId: 'INBOX', subject: 'Review', fromAddr: 'org@mail.test', textBody: 'Come', calendarEventId: '', calendarInvite: { uid: 'uid-fresh@mail.test', title: 'Review', rsvp: 'ACCEPTED', startSec: 1790000000, endSec: 1790003600 } };
    const m = this.inbox.find((x) => x.id === id);
    return { ...m, textBody: 'Body', attachments: [{ id: 'att-1', fileName: 'a.pdf', sizeBytes: 3 }, { id: 'att-2', fileName: 'b.txt', sizeBytes: 4 }, { id: 'att-3', fileName: 'c.png', sizeBytes: 5 }] };
  },
  answer(method, args) {
    switch (method) {
      case 'em.bootstrap':
        return this.boot();
      case 'em.queryMessages': {
        const all = args.folderId === 'DRAFTS' ? [{ id: 'd1', folderId: 'DRAFTS', isDraft: true, subject: 'Plan draft', toList: 'ann@mail.test', isRead: true }] : this.inbox;
        return { items: all.slice(args.offset, args.offset + args.limit), totalMatched: all.length, hasMore: args.offset + args.limit < all.length };
      }
      case 'em.messageDetail':
        return { ok: true, message: this.detail(args.id), threadMessages: [] };
      case 'em.batchUpdate':
        for (const id of args.ids.split('|')) {
          const m = this.inbox.find((x) => x.id === id);
          if (m && args.action === 'STAR') m.isStarred = true;
        }
        return { affected: 1, bootstrap: this.boot() };
      case 'em.syncAccount':
        return { ok: true, newCount: 0, bootstrap: this.boot() };
      case 'em.signaturesAndTemplates':
        return { signatures: this.signatures, templates: [] };
      case 'em.events':
        return this.events;
      case 'em.respondInvite':
        return { ok: true, rsvp: args.rsvp, events: this.events };
      case 'em.saveAttachment':
        if (this.missing.has(args.attachmentId)) throw Object.assign(new Error('Failed to write attachment file'), { code: 'EATTACH' });
        return { ok: true, path: `/store/attachments/${args.attachmentId}.bin` };
      case 'em.sendMail':
        return { ok: true, sentMessageCount: 1, bootstrap: this.boot() };
      case 'em.protoTraces':
        return this.tracesHeld.then(() => [{ account: 'me@mail.test', transcript: 'C: a1 NOOP\nS: a1 OK' }]);
      case 'em.runDiagnostics':
        return { summary: 'SASL ok' };
    }
  },
});

const app = await startPage(web, native);
const $ = (s) => document.querySelector(s);
const rows = () => Array.from(document.querySelectorAll('#message-list li.msg'));
await until(() => rows().length === ROWS, 'the inbox, every page');
const cursorId = () => $('#message-list li.cursor').dataset.id;
async function refreshList() {
  $('#act-refresh').click();
  await until(() => !$('#act-refresh').disabled, 'the refresh');
}

function type(el, text) {
  el.focus();
  el.value = text;
  el.setSelectionRange(3, 3);
  el.dispatchEvent(new window.Event('input', { bubbles: true }));
}

async function openRow(id) {
  // A test that failed may have left the composer open.
  $('#composer').hidden = true;
  const subject = native.detail(id).subject;
  const shown = () => $('#reader .subject') && $('#reader .subject').textContent === subject;
  // A refresh that is still drawing may replace the row clicked: click the
  // row on the page again, as a user would.
  for (let tries = 0; tries < 3 && !shown(); tries++) {
    document.getElementById(`m-${id}`).dispatchEvent(new window.MouseEvent('click', { bubbles: true }));
    await until(shown, `message ${id}`).catch(() => {});
  }
  await until(shown, `message ${id}`);
}

test('typed text in the reader survives a star, a sync and a list refresh', async () => {
  await openRow('m1');
  const reply = $('#quick-reply');
  const note = $('#reader textarea.sticky');
  type(note, 'note kept');
  type(reply, 'Half of my answer');
  const frame = $('#reader iframe');

  $('#reader [data-action=star]').click();
  await until(() => native.last('em.batchUpdate') && $('#reader [data-action=star]').textContent === '取消星标', 'the star');
  assert.equal($('#quick-reply').value, 'Half of my answer', 'the typed reply after a star');
  assert.equal($('#reader textarea.sticky').value, 'note kept');
  assert.equal($('#quick-reply'), reply, 'the quick reply is the same field');
  assert.equal(document.activeElement, reply, 'the field keeps the focus');
  assert.equal(reply.selectionStart, 3, 'and the caret');
  assert.equal($('#reader iframe'), frame, 'the body is not loaded again');

  await app.sync.syncAll();
  await app.actions.refreshBoot();
  await until(() => native.calls.filter(([m]) => m === 'em.queryMessages').length >= 3, 'the list after the sync');
  await new Promise((r) => setTimeout(r, 0));
  assert.equal($('#quick-reply').value, 'Half of my answer', 'after a sync');

  await refreshList();
  assert.equal($('#quick-reply').value, 'Half of my answer', 'after a list refresh');

  app.i18n.setBundle({ lang: 'en', eff: 'en', dict: {} });
  assert.equal($('#quick-reply').value, 'Half of my answer', 'after a redraw in another language');
  assert.equal($('#reader textarea.sticky').value, 'note kept', 'the note too');
  app.i18n.setBundle({ lang: 'zh', eff: 'zh', dict: {} });
  reply.value = '';
});

test('a cursor move redraws no row; a refresh redraws only the changed row', async () => {
  const before = rows();
  const changed = new Set();
  const seen = new MutationObserver((records) => {
    for (const r of records) if (r.type === 'childList' || r.type === 'characterData') changed.add(r.target.closest('li.msg') || r.target);
  });
  seen.observe($('#message-list'), { childList: true, subtree: true, characterData: true });
  $('#message-list').focus();
  const cursor = cursorId();
  document.dispatchEvent(new window.KeyboardEvent('keydown', { key: 'ArrowDown', bubbles: true }));
  await new Promise((r) => setTimeout(r, 0));
  assert.notEqual(cursorId(), cursor, 'the cursor moved');
  assert.equal(changed.size, 0, 'an arrow key changes no row content');
  assert.deepEqual(rows(), before, 'every row is the same element');
  assert.equal(rows().filter((li) => li.classList.contains('cursor')).length, 1);

  native.inbox[5] = { ...native.inbox[5], isRead: false, subject: 'Changed' };
  await refreshList();
  seen.disconnect();
  assert.deepEqual(rows(), before, 'a refresh keeps the rows');
  assert.deepEqual([...changed].map((li) => li.dataset.id), ['m5'], 'only the changed message is redrawn');
  assert.match(document.getElementById('m-m5').textContent, /Changed/);
});

test('the composer adds only the signature it shows, never the demo default', async () => {
  await app.actions.compose();
  assert.equal($('#c-signature').value, '', 'a real account without a chosen signature starts with none');
  assert.equal($('#c-sig-preview').hidden, true);
  $('#c-signature').value = 'sig-mine';
  $('#c-signature').dispatchEvent(new window.Event('change', { bubbles: true }));
  assert.equal($('#c-sig-preview').hidden, false);
  assert.match($('#c-sig-preview').textContent, /Me, the user/);
  $('#c-to').value = 'ann@mail.test';
  $('#c-body').value = 'Hello';
  $('#composer').dispatchEvent(new window.Event('submit', { cancelable: true }));
  await until(() => native.last('em.sendMail'), 'the send');
  const sent = native.last('em.sendMail');
  assert.equal(sent.signatureId, 'sig-mine');
  assert.equal(sent.textBody, 'Hello\n\n-- \nMe, the user');
  assert.doesNotMatch(sent.htmlBody, /Me, the user/, 'the store adds the signature under the HTML, once');
  assert.doesNotMatch(sent.textBody + sent.htmlBody, /Demo Person/);
  await until(() => $('#composer').hidden, 'the composer closes');
});

test('a fresh invitation shows no answer until the user gives one', async () => {
  native.inbox.unshift({ ...item(999), id: 'inv', subject: 'Review', hasCalendarInvite: true });
  await refreshList();
  // Let the refreshed list settle (the message it had open is drawn again).
  for (let i = 0; i < 50; i++) await new Promise((r) => setTimeout(r, 0));
  await openRow('inv');
  const state = () => $('#reader .invite-state');
  await until(() => state(), 'the invitation');
  // The reader may draw the message again once its detail is in; the
  // calendar's answer is what could claim an answer.
  await until(() => native.calls.some(([m]) => m === 'em.events'), 'the calendar asked');
  for (let i = 0; i < 5; i++) await new Promise((r) => setTimeout(r, 0));
  await until(() => state(), 'the invitation drawn');
  assert.deepEqual(Array.from(document.querySelectorAll('#reader button[data-rsvp][aria-pressed=true]')).map((b) => b.dataset.rsvp), [], 'no answer shown as chosen');
  assert.equal(state().textContent, '当前答复：尚未答复');
  $('#reader button[data-rsvp=TENTATIVE]').click();
  await until(() => state().dataset.rsvp === 'TENTATIVE', 'the answer');
  assert.equal($('#reader button[aria-pressed=true]').dataset.rsvp, 'TENTATIVE');
});

test('a forward carries the attachments and names the one it could not', async () => {
  await openRow('m2');
  native.missing = new Set(['att-2']);
  $('#reader [data-action=forward]').click();
  await until(() => document.querySelectorAll('#c-attachments li').length === 2 && !$('#composer .error-slot').hidden, 'the carried attachments');
  assert.deepEqual(Array.from(document.querySelectorAll('#c-attachments .attach-name')).map((e) => e.textContent), ['a.pdf', 'c.png']);
  assert.match($('#composer .error-slot').textContent, /b\.txt/);
  $('#c-to').value = 'bo@mail.test';
  $('#composer').dispatchEvent(new window.Event('submit', { cancelable: true }));
  await until(() => native.last('em.sendMail').subject.startsWith('Fwd'), 'the forward sent');
  assert.equal(native.last('em.sendMail').attachmentPaths, '/store/attachments/att-1.bin|/store/attachments/att-3.bin');
  await until(() => $('#composer').hidden, 'the composer closes');
  native.missing = new Set();
});

test('a click on a draft opens it in the composer; the send names the draft', async () => {
  await app.actions.openView({ folderId: 'DRAFTS' });
  await until(() => rows().length === 1, 'the drafts');
  const row = rows()[0];
  row.dispatchEvent(new window.MouseEvent('click', { bubbles: true }));
  await until(() => !$('#composer').hidden && document.querySelectorAll('#c-attachments li').length === 1, 'the draft in the composer');
  assert.equal(rows()[0], row, 'the row the second click of a double click lands on is the same');
  assert.equal($('#c-to').value, 'ann@mail.test');
  assert.equal($('#c-body').value, 'Half written');
  assert.equal($('#c-priority').value, '1');
  $('#composer').dispatchEvent(new window.Event('submit', { cancelable: true }));
  await until(() => native.last('em.sendMail').subject === 'Plan draft', 'the draft sent');
  assert.equal(native.last('em.sendMail').draftId, 'd1');
  assert.equal(native.last('em.sendMail').attachmentPaths, '/store/attachments/att-d.bin');
});

test('Enter on a draft in Drafts opens it in the composer', async () => {
  await app.actions.openView({ folderId: 'DRAFTS' });
  await until(() => rows().length === 1 && $('#message-list li.cursor'), 'the drafts');
  $('#message-list').focus();
  document.dispatchEvent(new window.KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
  await until(() => !$('#composer').hidden && $('#c-subject').value === 'Plan draft', 'the draft in the composer');
  $('#composer').hidden = true;
  $('#reader').hidden = false;
});

test('an .eml imported into a demo account says how long it shows and where its file stays', async () => {
  const answer = native.answer;
  try {
    for (const demo of [false, true]) {
      $('#status').textContent = '';
      native.answer = (method, args) => (method === 'em.pickImportEml' ? { cancelled: false, msgId: 'm3', subject: 'Subject 3', demo, bootstrap: native.boot() } : answer.call(native, method, args));
      await app.actions.importEml();
      await until(() => $('#reader .subject')?.textContent === 'Subject 3', 'the imported message');
      assert.equal(/recovered/.test($('#status').textContent), demo, $('#status').textContent);
    }
  } finally {
    native.answer = answer;
  }
});

test('the self-check result stays when the transcripts asked before it answer after it', async () => {
  let release;
  native.tracesHeld = new Promise((resolve) => (release = resolve));
  app.actions.organiser('diagnostics');
  await until(() => $('dialog[open] .diag-out'), 'the inspector');
  const head = () => $('dialog[open] .diag-out h3')?.textContent;
  [...document.querySelectorAll('dialog[open] button.primary')].pop().click();
  await until(() => head() === app.t('程序自检结果 (内置测试服务器与测试用户，非你的账号)'), 'the self-check');
  release();
  for (let i = 0; i < 20; i++) await new Promise((resolve) => setTimeout(resolve, 0));
  assert.equal(head(), app.t('程序自检结果 (内置测试服务器与测试用户，非你的账号)'));
  assert.match($('dialog[open] .diag-out').textContent, /SASL ok/);
  $('dialog[open] .dialog-close').click();
  native.tracesHeld = Promise.resolve();
});

// Two real accounts whose servers refuse: as the bridge does, each sync is
// rejected and the account's last status becomes the failure; the demo
// account beside them brings mail.
test('a sync of two failing accounts shows both failures and no success', async () => {
  const words = { 'acc-a': '无法连接到服务器 127.0.0.1:9 (code=7)', 'acc-b': 'IMAP 登录失败 ([AUTHENTICATIONFAILED] Authentication failed.)，请检查邮箱密码或客户端授权码' };
  const success = 'IMAP4rev1 (127.0.0.1:993) 同步成功: 收件箱共 3 封，新收取 0 封邮件';
  const accounts = [
    { id: 'acc-work', email: 'demo@demo.test', lastSyncSec: 1790000000, lastStatus: 'IMAP4rev1 (imap.demo.test:993) 同步成功: 收件箱共 9 封，新收取 1 封邮件' },
    { id: 'acc-a', email: 'a@mail.test', lastSyncSec: 1790000000, lastStatus: success },
    { id: 'acc-b', email: 'b@mail.test', lastSyncSec: 1790000000, lastStatus: success },
  ].map((a) => ({ ...native.account, recvProtoName: 'IMAP4rev1', recvHost: '127.0.0.1', recvPort: 993, ...a }));
  const boot = () => ({ ...native.boot(), accounts });
  const plain = native.answer;
  native.answer = function answer(method, args) {
    if (method === 'em.bootstrap') return boot();
    if (method !== 'em.syncAccount') return plain.call(this, method, args);
    this.calls.push([method, args]);
    const account = accounts.find((a) => a.id === args.accountId);
    if (!words[account.id]) return { ok: true, newMailCount: 3, bootstrap: boot() };
    account.lastSyncSec = 1790003600;
    account.lastStatus = `同步失败：${words[account.id]}`;
    throw Object.assign(new Error(words[account.id]), { code: 'ESYNC' });
  };
  const warn = console.warn;
  const logged = [];
  console.warn = (line) => logged.push(line);
  try {
    app.actions.setBoot(boot());
    app.actions.accounts();
    const row = (id) => document.querySelector(`dialog[open] .account-row[data-account="${id}"] .account-text small`);
    await until(() => row('acc-b'), 'the accounts dialog');
    row('acc-a').closest('.account-row').querySelector('[data-action=sync]').click();
    const slot = () => document.querySelector('dialog[open] .error-slot:not([hidden])');
    await until(() => slot() && slot().textContent, 'the one account failure in the dialog');
    assert.doesNotMatch(row('acc-a').textContent, /同步成功/, 'the older success is gone from the row');
    assert.match(row('acc-a').textContent, /同步失败：无法连接到服务器 127\.0\.0\.1:9 \(code=7\)$/);
    assert.ok('failed' in row('acc-a').dataset);
    assert.equal(slot().textContent, `a@mail.test: ${words['acc-a']}`, 'shown where the user pressed, no code');

    const clicked = $('#sync-all');
    clicked.click();
    const banner = () => $('#titlebar > .error-slot');
    await until(() => !clicked.disabled && banner() && !banner().hidden, 'the failures under the button pressed');
    assert.deepEqual(banner().textContent.split('\n'), [`a@mail.test: ${words['acc-a']}`, `b@mail.test: ${words['acc-b']}`]);
    assert.doesNotMatch($('#status').textContent, /收到|新邮件/, 'no count of the demo mail in the status bar');
    for (const id of ['acc-a', 'acc-b']) {
      assert.ok('failed' in row(id).dataset, id);
      assert.doesNotMatch(row(id).textContent, /同步成功/, id);
      assert.match(row(id).textContent, new RegExp(`^${longDate(1790003600)} · 同步失败：`), id);
    }
    assert.ok(!('failed' in row('acc-work').dataset));
    assert.ok(logged.some((line) => /ESYNC/.test(line)), 'the code is in the log');

    app.i18n.setBundle({ lang: 'en', eff: 'en', dict: {} });
    document.querySelector('dialog[open] .dialog-close').click();
    app.actions.accounts();
    await until(() => row('acc-b'), 'the accounts dialog in English');
    assert.match(row('acc-b').textContent, /Sync failed: IMAP login failed/);
  } finally {
    console.warn = warn;
    native.answer = plain;
    app.i18n.setBundle({ lang: 'zh', eff: 'zh', dict: {} });
    document.querySelector('dialog[open] .dialog-close')?.click();
    app.notifier.clearError($('#sync-all'));
    app.actions.setBoot(native.boot());
  }
});
