// The whole page in a DOM (jsdom) against a scripted native side holding
// the demo workspace beside the user's own account: the composer sends
// from the user's account wherever the folder names no other one, a send
// from a demo account never reads as a delivery (nor does a read receipt
// from a demo message), and an invitation says that its answer stays here,
// claims no answer given to an earlier version of it, and offers none
// where there is nothing to answer.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { fileURLToPath } from 'node:url';
import { scripted, startPage, until } from '../../../node/page-dom.mjs';

const web = fileURLToPath(new URL('../../../../Apps/Ostrel/web/', import.meta.url));

const FOLDERS = ['INBOX', 'STARRED', 'TODO', 'SENT', 'DRAFTS', 'ARCHIVE', 'SPAM', 'TRASH'].map((id, order) => ({ id, name: id, role: id.toLowerCase(), order }));
const DEMO = [
  { id: 'acc-work', email: 'dev.team@mail.brenlow.app', displayName: '林澈' },
  { id: 'acc-vip', email: 'vip@mail.brenlow.app', displayName: 'VIP' },
  { id: 'acc-pop3', email: 'pop@mail.brenlow.app', displayName: 'POP3' },
];
const MINE = { id: 'acc-2001', email: 'alice@mail.test', displayName: 'Alice' };
// The native side's status of a demo account's send, as the store writes it.
const DEMO_KEPT = '邮件留在了演示工作区：演示账号不向外发送，收件人不会收到';
const DELIVERED = '250 2.0.0 OK: 邮件已通过 SMTP 协议成功投递';

const native = scripted({
  accounts: [...DEMO, MINE],
  events: [],
  boot() {
    return { accounts: this.accounts.map((a) => ({ defaultSigId: '', replySigId: '', signatureText: '', ...a })), folders: FOLDERS, tags: [], smartCounts: { totalMessages: 2 } };
  },
  inbox: [
    { id: 'msg-1001', accountId: 'acc-work', folderId: 'INBOX', subject: 'Demo hello', fromAddr: 'ann@demo.test', toList: 'dev.team@mail.brenlow.app', dateSec: 1790000000, isRead: true },
    { id: 'inv', accountId: 'acc-2001', folderId: 'INBOX', subject: 'Design review', fromAddr: 'carol@mail.test', toList: 'alice@mail.test', dateSec: 1790000060, isRead: true, hasCalendarInvite: true },
    { id: 'upd', accountId: 'acc-2001', folderId: 'INBOX', subject: 'Weekly sync (moved)', fromAddr: 'carol@other.test', toList: 'alice@mail.test', dateSec: 1790000120, isRead: true, hasCalendarInvite: true },
    { id: 'cxl', accountId: 'acc-2001', folderId: 'INBOX', subject: 'Cancelled: Weekly sync', fromAddr: 'carol@other.test', toList: 'alice@mail.test', dateSec: 1790000180, isRead: true, hasCalendarInvite: true },
  ],
  // Messages asking for a read receipt, opened from elsewhere than the list.
  asking: [
    { id: 'ask-demo', accountId: 'acc-vip', folderId: 'INBOX', subject: 'Demo asks', fromAddr: 'ann@demo.test', dateSec: 1790000100, isRead: true, requestReadReceipt: true },
    { id: 'ask-mine', accountId: 'acc-2001', folderId: 'INBOX', subject: 'Carol asks', fromAddr: 'carol@mail.test', dateSec: 1790000120, isRead: true, requestReadReceipt: true },
  ],
  // What the store says of a send from this account.
  status(accountId) {
    return DEMO.some((a) => a.id === accountId) ? DEMO_KEPT : DELIVERED;
  },
  find(id) {
    return this.inbox.find((x) => x.id === id) || this.asking.find((x) => x.id === id);
  },
  // As the store gives them: the answer's event for this very version,
  // and why one takes no answer.
  invites: {
    inv: { uid: 'review-1@mail.test', title: 'Design review', organizer: 'carol@mail.test', startSec: 1797757200, endSec: 1797760800, answerEventId: '', noAnswerReason: '' },
    upd: { uid: 'weekly-sync-42@other.test', title: 'Weekly sync (moved)', organizer: 'carol@other.test', startSec: 1799766000, endSec: 1799769600, answerEventId: '', noAnswerReason: '' },
    cxl: { uid: 'weekly-sync-42@other.test', title: 'Weekly sync', organizer: 'carol@other.test', startSec: 1799571600, endSec: 1799575200, status: 'CANCELLED', answerEventId: '', noAnswerReason: '组织者已取消此会议，无需答复' },
  },
  detail(id) {
    const m = this.find(id);
    if (!this.invites[id]) return { ...m, textBody: 'Hello' };
    return { ...m, textBody: 'Please come', calendarEventId: '', calendarInvite: { ...this.invites[id] } };
  },
  answer(method, args) {
    switch (method) {
      case 'em.bootstrap':
        return this.boot();
      case 'em.queryMessages': {
        const all = this.inbox.filter((m) => !args.accountId || m.accountId === args.accountId);
        return { items: all.slice(args.offset, args.offset + args.limit), totalMatched: all.length, hasMore: false };
      }
      case 'em.messageDetail':
        return { ok: true, message: this.detail(args.id), threadMessages: [] };
      case 'em.signaturesAndTemplates':
        return { signatures: [], templates: [] };
      case 'em.sendMail':
      case 'em.quickReply': {
        const from = method === 'em.sendMail' ? args.accountId : this.find(args.id).accountId;
        return { ok: true, sentMessageCount: 1, smtpStatusText: this.status(from), bootstrap: this.boot() };
      }
      case 'em.sendReadReceipt':
        return { ok: true, sentMsgId: 'receipt-1', smtpStatusText: this.status(this.find(args.id).accountId), bootstrap: this.boot() };
      case 'em.events':
        return this.events;
      case 'em.respondInvite': {
        const uid = this.invites[args.msgId].uid;
        const id = uid === 'review-1@mail.test' ? 'ev-7' : 'ev-9';
        this.events = [...this.events.filter((e) => e.id !== id), { id, uid, title: this.invites[args.msgId].title, rsvp: args.rsvp }];
        return { ok: true, rsvp: args.rsvp, eventId: id, error: '', events: this.events };
      }
    }
  },
});

const app = await startPage(web, native);
const $ = (s) => document.querySelector(s);
await until(() => document.querySelectorAll('#message-list li.msg').length === 4, 'the unified inbox');

async function composeIn(view, open = () => app.actions.compose()) {
  $('#composer').hidden = true;
  $('#reader').hidden = false;
  await app.actions.openView(view);
  await open();
  await until(() => !$('#composer').hidden, 'the composer');
  return $('#c-from').value;
}

async function send(to) {
  $('#c-to').value = to;
  $('#c-body').value = 'Hello';
  const before = native.calls.length;
  $('#composer').dispatchEvent(new window.Event('submit', { cancelable: true }));
  await until(() => native.calls.length > before && $('#composer').hidden, 'the send');
  return $('#status').textContent;
}

function language(lang) {
  app.i18n.setBundle({ lang, eff: lang, dict: {} });
}

test('Compose sends from the user’s own account wherever the folder names no other one', async () => {
  const cases = [
    ['the unified inbox', { accountId: '', folderId: 'INBOX' }, undefined, 'acc-2001'],
    ['a smart view', { accountId: '', folderId: 'ALL_MAIL' }, undefined, 'acc-2001'],
    ['a mailto: link', { accountId: '', folderId: 'INBOX' }, () => app.actions.composeMailto('mailto:bob@mail.test'), 'acc-2001'],
    ['a demo account’s inbox', { accountId: 'acc-vip', folderId: 'INBOX' }, undefined, 'acc-vip'],
    ['the user’s inbox', { accountId: 'acc-2001', folderId: 'INBOX' }, undefined, 'acc-2001'],
  ];
  for (const [where, view, open, want] of cases) assert.equal(await composeIn(view, open), want, where);
  const status = await send('bob@mail.test');
  assert.equal(native.last('em.sendMail').accountId, 'acc-2001');
  assert.equal(status, `已发送 1 封 — ${DELIVERED}`);
});

test('a send from a demo account says the message stayed in the demo workspace', async () => {
  for (const [lang, want] of [
    ['zh', DEMO_KEPT],
    ['en', 'The message stayed in the demo workspace: a demo account sends nothing out, and the recipients get nothing'],
  ]) {
    language(lang);
    assert.equal(await composeIn({ accountId: 'acc-work', folderId: 'INBOX' }), 'acc-work');
    const status = await send('bob@mail.test');
    assert.equal(native.last('em.sendMail').accountId, 'acc-work');
    assert.equal(status, want, lang);
    assert.doesNotMatch(status, /已发送|Sent|deliver|投递/, lang);
  }
  language('zh');

  // A quick reply to a demo message says the same.
  await app.actions.openView({ accountId: '', folderId: 'INBOX' });
  await until(() => document.getElementById('m-msg-1001'), 'the demo message');
  document.getElementById('m-msg-1001').dispatchEvent(new window.MouseEvent('click', { bubbles: true }));
  await until(() => $('#reader .subject') && $('#reader .subject').textContent === 'Demo hello' && $('#quick-reply'), 'the reader');
  $('#quick-reply').value = 'Thanks';
  $('#reader [data-action=quickReply]').click();
  await until(() => native.last('em.quickReply') && $('#status').textContent === DEMO_KEPT, 'the quick reply');
});

test('a read receipt says what its send said: kept in the demo workspace, or sent', async () => {
  const cases = [
    ['ask-demo', 'zh', DEMO_KEPT],
    ['ask-demo', 'en', 'The message stayed in the demo workspace: a demo account sends nothing out, and the recipients get nothing'],
    ['ask-mine', 'zh', `已读回执已发送 — ${DELIVERED}`],
  ];
  for (const [id, lang, want] of cases) {
    language(lang);
    app.notifier.info('');
    app.actions.openMessage(id);
    await until(() => $(`#reader article[data-id=${id}] [data-action=receipt]`), 'the receipt banner');
    $('#reader [data-action=receipt]').click();
    await until(() => !$('#reader [data-action=receipt]'), 'the receipt sent');
    assert.equal(native.last('em.sendReadReceipt').id, id);
    assert.equal($('#status').textContent, want, `${id}, ${lang}`);
  }
  language('zh');
});

test('the demo alone keeps sending from its first account', async () => {
  native.accounts = [...DEMO];
  await app.actions.refreshBoot();
  assert.equal(await composeIn({ accountId: '', folderId: 'INBOX' }), 'acc-work');
  native.accounts = [...DEMO, MINE];
  await app.actions.refreshBoot();
  $('#composer').hidden = true;
  $('#reader').hidden = false;
});

test('an invitation says its answer is recorded here and the organiser is not told', async () => {
  await app.actions.openView({ accountId: '', folderId: 'INBOX' });
  await until(() => document.getElementById('m-inv'), 'the invitation');
  document.getElementById('m-inv').dispatchEvent(new window.MouseEvent('click', { bubbles: true }));
  await until(() => $('#reader .invite'), 'the invitation card');
  assert.match($('#reader .invite').textContent, /你的答复只记录在本机，组织者不会收到通知/);
  $('#reader button[data-rsvp=ACCEPTED]').click();
  await until(() => $('#reader .invite-state').dataset.rsvp === 'ACCEPTED', 'the answer');
  assert.equal(native.last('em.respondInvite').msgId, 'inv');
  language('en');
  assert.match($('#reader .invite').textContent, /Your answer is recorded here; the organiser is not told/);
  language('zh');
});

async function openInvite(id) {
  await app.actions.openView({ accountId: '', folderId: 'INBOX' });
  await until(() => document.getElementById(`m-${id}`), id);
  document.getElementById(`m-${id}`).dispatchEvent(new window.MouseEvent('click', { bubbles: true }));
  await until(() => $('#reader .invite') && $('#reader .subject').textContent === native.inbox.find((m) => m.id === id).subject, 'the invitation card');
}

test('an update of a meeting answered earlier reads “not answered yet” until it is answered', async () => {
  // The calendar holds the earlier version of the meeting, accepted.
  native.events = [{ id: 'ev-9', uid: 'weekly-sync-42@other.test', title: 'Weekly sync', rsvp: 'ACCEPTED' }];
  await openInvite('upd');
  const state = () => $('#reader .invite-state');
  await until(() => native.calls.some(([m]) => m === 'em.events') && state(), 'the calendar asked');
  for (let i = 0; i < 5; i++) await new Promise((r) => setTimeout(r, 0));
  assert.equal(state().textContent, '当前答复：尚未答复');
  assert.deepEqual(Array.from(document.querySelectorAll('#reader button[data-rsvp][aria-pressed=true]')), []);
  $('#reader button[data-rsvp=ACCEPTED]').click();
  await until(() => state().dataset.rsvp === 'ACCEPTED', 'the answer');
  assert.equal(native.last('em.respondInvite').msgId, 'upd');
  // Drawn again (the language changes), the card still knows its answer.
  language('en');
  await until(() => state() && state().dataset.rsvp === 'ACCEPTED', 'the answer drawn again');
  language('zh');
});

test('a cancellation says the organiser cancelled the meeting and offers no answer', async () => {
  const before = native.calls.filter(([m]) => m === 'em.respondInvite').length;
  await openInvite('cxl');
  const card = $('#reader .invite');
  assert.equal(card.querySelectorAll('button').length, 0, 'no answer buttons');
  assert.equal($('#reader .invite-state'), null);
  assert.match(card.textContent, /组织者已取消此会议，无需答复/);
  assert.doesNotMatch(card.textContent, /你的答复只记录在本机/);
  language('en');
  await until(() => /The organiser cancelled this meeting; there is nothing to answer/.test($('#reader .invite').textContent), 'the English sentence');
  language('zh');
  assert.equal(native.calls.filter(([m]) => m === 'em.respondInvite').length, before);
});
