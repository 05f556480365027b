// The whole page in a DOM (jsdom) against a scripted native side that keeps
// a message's read-receipt request and its sent mark as the store does
// (marked only once the receipt went out, kept over a restart) and refuses
// a receipt already sent or still on its way: the reader offers the
// receipt from what the message's details carry, never on the user's own
// draft or sent copy (whether the sender is the user is the store's
// word), a refused receipt is told beside its button, which stays while the
// store says the receipt did not go out and goes once it did, and the
// notice that it is being sent is taken back, no later one.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { fileURLToPath } from 'node:url';
import { scripted, startPage, until } from '../../../node/page-dom.mjs';

const web = fileURLToPath(new URL('../../../../Apps/Ostrel/web/', import.meta.url));

const FOLDERS = ['INBOX', 'SENT', 'DRAFTS', 'ARCHIVE', 'TRASH'].map((id, order) => ({ id, name: id, role: id.toLowerCase(), order }));
const ACCOUNT = { id: 'acc-me', email: 'me@mail.test', displayName: 'Me' };
const REFUSED = '550 5.1.1 no such user';
const SENT_BEFORE = '这封邮件的已读回执已发送，不再重复发送';
const ON_ITS_WAY = '这封邮件的已读回执正在发送，不再重复发送';
const NOT_SAVED = '邮件已发送，但未能保存：Message store full: 1 sent messages were not stored';

// Sends the test lets finish: id -> { settle(ok) }.
const held = new Map();
const refusal = (text, code) => Object.assign(new Error(text), { code });

const message = (id, fields) => ({ id, accountId: 'acc-me', folderId: 'INBOX', subject: id, fromAddr: `${id}@mail.test`, toList: 'me@mail.test', dateSec: 1790000000, isRead: true, ...fields });

const native = scripted({
  mail: [
    message('asks', { requestReadReceipt: true, readReceiptSent: false }),
    // answered in an earlier run of the program
    message('answered', { requestReadReceipt: true, readReceiptSent: true }),
    message('plain', { requestReadReceipt: false, readReceiptSent: false }),
    // the user's own requests, kept with what they wrote
    message('own', { folderId: 'SENT', fromAddr: 'me@mail.test', fromSelf: true, requestReadReceipt: true, readReceiptSent: false }),
    message('moved', { folderId: 'ARCHIVE', fromAddr: 'Me@Mail.Test', fromSelf: true, requestReadReceipt: true, readReceiptSent: false }),
    message('draft', { folderId: 'DRAFTS', isDraft: true, fromAddr: 'me@mail.test', fromSelf: true, requestReadReceipt: true, readReceiptSent: false }),
    message('refused', { requestReadReceipt: true, readReceiptSent: false }),
    // the user's own address as another client wrote it: the store knows it
    message('spaced', { fromAddr: ' Me@Mail.Test ', fromSelf: true, requestReadReceipt: true, readReceiptSent: false }),
    // delivered into a full store: marked, not booked
    message('full', { requestReadReceipt: true, readReceiptSent: false }),
    // sends that wait for the test
    message('slow', { requestReadReceipt: true, readReceiptSent: false }),
    message('late', { requestReadReceipt: true, readReceiptSent: false }),
  ],
  boot() {
    return { accounts: [ACCOUNT], folders: FOLDERS, tags: [], smartCounts: { totalMessages: this.mail.length } };
  },
  answer(method, args) {
    switch (method) {
      case 'em.bootstrap':
        return this.boot();
      case 'em.queryMessages':
        return { items: [], totalMatched: 0, hasMore: false };
      case 'em.messageDetail':
        return { ok: true, message: { ...this.mail.find((m) => m.id === args.id), textBody: 'Hello' }, threadMessages: [] };
      case 'em.sendReadReceipt': {
        const m = this.mail.find((x) => x.id === args.id);
        if (held.has(m.id)) throw refusal(ON_ITS_WAY, 'ERECEIPT');
        if (m.readReceiptSent) throw refusal(SENT_BEFORE, 'ERECEIPT');
        if (m.id === 'refused') throw refusal(REFUSED, 'EQUICKREPLY');
        const sent = () => {
          m.readReceiptSent = true;
          return { ok: true, sentMsgId: 'msg-9', smtpStatusText: '250 2.0.0 OK', bootstrap: this.boot() };
        };
        if (m.id === 'full') {
          m.readReceiptSent = true;
          throw refusal(NOT_SAVED, 'ESTORE');
        }
        if (m.id !== 'slow' && m.id !== 'late') return sent();
        return new Promise((resolve, reject) => {
          held.set(m.id, {
            settle(ok) {
              held.delete(m.id);
              if (ok) resolve(sent());
              else reject(refusal(REFUSED, 'EQUICKREPLY'));
            },
          });
        });
      }
    }
  },
});

const app = await startPage(web, native);
const $ = (s) => document.querySelector(s);
const button = () => $('#reader [data-action=receipt]');

async function open(id) {
  app.actions.openMessage(id);
  await until(() => $(`#reader article[data-id=${id}]`), `message ${id}`);
}

test('the receipt is offered from what the details carry', async () => {
  const cases = [
    ['asks', true],
    ['answered', false],
    ['plain', false],
    ['own', false],
    ['moved', false],
    ['draft', false],
    ['spaced', false],
  ];
  for (const [id, offered] of cases) {
    await open(id);
    assert.equal(!!button(), offered, id);
  }
});

test('a refused receipt is told beside its button, which stays; a sent one is gone after reopening', async () => {
  await open('refused');
  button().click();
  await until(() => !$('#reader > .error-slot').hidden, 'the refusal');
  assert.equal($('#reader > .error-slot').textContent, REFUSED);
  assert.ok(button() && !button().disabled, 'the receipt can be sent again');
  assert.notEqual($('#status').textContent, '正在发送…');
  await open('plain');
  await open('refused');
  assert.ok(button(), 'still offered when opened again');

  await open('asks');
  button().click();
  await until(() => !button(), 'the receipt sent');
  assert.equal(native.last('em.sendReadReceipt').id, 'asks');
  await open('plain');
  await open('asks');
  assert.equal(button(), null);
});

const errorShown = () => $('#reader > .error-slot');
const sends = (id) => native.calls.filter(([m, a]) => m === 'em.sendReadReceipt' && a.id === id).length;

test('a receipt delivered but not saved is not offered again', async () => {
  await open('full');
  button().click();
  await until(() => !errorShown().hidden, 'the error');
  assert.equal(errorShown().textContent, NOT_SAVED);
  assert.equal(button(), null, 'the store marked it sent');
  await open('plain');
  await open('full');
  assert.equal(button(), null);
  assert.equal(sends('full'), 1);
});

test('a receipt on its way is refused a second time, and its button goes once it is sent', async () => {
  await open('slow');
  button().click();
  await until(() => held.has('slow'), 'the send on its way');
  assert.equal($('#status').textContent, '正在发送…');
  // Opened again meanwhile: the store has not marked it, so it is offered.
  await open('plain');
  await open('slow');
  assert.ok(button());
  button().click();
  await until(() => !errorShown().hidden, 'the refusal');
  assert.equal(errorShown().textContent, ON_ITS_WAY);
  assert.ok(button() && !button().disabled, 'not sent yet: still offered');
  held.get('slow').settle(true);
  await until(() => !button(), 'the receipt sent');
  assert.equal(native.mail.find((m) => m.id === 'slow').readReceiptSent, true);
  await open('plain');
  await open('slow');
  assert.equal(button(), null);
});

test('a failed receipt takes back its own notice, never a later one', async () => {
  await open('late');
  button().click();
  await until(() => held.has('late'), 'the send on its way');
  app.notifier.info('另一条消息', { sticky: true });
  held.get('late').settle(false);
  await until(() => !errorShown().hidden, 'the refusal');
  assert.equal(errorShown().textContent, REFUSED);
  assert.equal($('#status').textContent, '另一条消息');
  assert.ok(button(), 'still offered');
});
