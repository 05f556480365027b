// The whole page in a DOM (jsdom) against a scripted native side that keeps
// a message's read-receipt request and its sent mark as the store does
// (marked only once the receipt went out, kept over a restart): the reader
// offers the receipt from what the message's details carry, never on the
// user's own draft or sent copy, a refused receipt is told beside its
// button, which stays, and nothing still says it is being sent.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { fileURLToPath } from 'node:url';
import { scripted, startPage, until } from '../../../node/page-dom.mjs';

const web = fileURLToPath(new URL('../../../../Apps/Ostrel/web/', import.meta.url));

const FOLDERS = ['INBOX', 'SENT', 'DRAFTS', 'ARCHIVE', 'TRASH'].map((id, order) => ({ id, name: id, role: id.toLowerCase(), order }));
const ACCOUNT = { id: 'acc-me', email: 'me@mail.test', displayName: 'Me' };
const REFUSED = '550 5.1.1 no such user';

const message = (id, fields) => ({ id, accountId: 'acc-me', folderId: 'INBOX', subject: id, fromAddr: `${id}@mail.test`, toList: 'me@mail.test', dateSec: 1790000000, isRead: true, ...fields });

const native = scripted({
  mail: [
    message('asks', { requestReadReceipt: true, readReceiptSent: false }),
    // answered in an earlier run of the program
    message('answered', { requestReadReceipt: true, readReceiptSent: true }),
    message('plain', { requestReadReceipt: false, readReceiptSent: false }),
    // the user's own requests, kept with what they wrote
    message('own', { folderId: 'SENT', fromAddr: 'me@mail.test', requestReadReceipt: true, readReceiptSent: false }),
    message('moved', { folderId: 'ARCHIVE', fromAddr: 'Me@Mail.Test', requestReadReceipt: true, readReceiptSent: false }),
    message('draft', { folderId: 'DRAFTS', isDraft: true, fromAddr: 'me@mail.test', requestReadReceipt: true, readReceiptSent: false }),
    message('refused', { requestReadReceipt: true, readReceiptSent: false }),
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
        if (m.id === 'refused') throw Object.assign(new Error(REFUSED), { code: 'EQUICKREPLY' });
        m.readReceiptSent = true;
        return { ok: true, sentMsgId: 'msg-9', smtpStatusText: '250 2.0.0 OK', bootstrap: this.boot() };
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
