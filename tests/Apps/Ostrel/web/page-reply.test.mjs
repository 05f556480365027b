// The whole page in a DOM (jsdom) against a scripted native side: the
// composer's Reply and Reply all are addressed as the native side says at
// the moment they open (its "reply" and "replyAll" members, the quick
// reply's own rule), not as the details read when the message was opened;
// with no one to answer, the composer opens on an empty To and says why,
// and a quick reply is refused beside its button, its "sending" notice
// taken back, or in the status bar, naming its message in the language
// then in effect, when another message was opened while it was on its
// way; a quick reply on its way keeps the box drawn anew for its message
// busy (no second send, its text and tick fixed) and is refused beside
// that box's button; a refused one, whichever message was shown then, is
// back in its box with its reason when that message is opened again,
// until sent or emptied; a send
// still on its way keeps its own "sending" notice when another one, in the
// same words, is taken back, and the bar shows it again.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { fileURLToPath } from 'node:url';
import { scripted, startPage, until } from '../../../node/page-dom.mjs';

const web = fileURLToPath(new URL('../../../../Apps/Ostrel/web/', import.meta.url));

const FOLDERS = ['INBOX', 'SENT', 'DRAFTS', 'TRASH'].map((id, order) => ({ id, name: id, role: id.toLowerCase(), order }));
const NO_ONE = '没有可回复的收件人：除了您自己的地址，原邮件没有发件人或收件人';
const CARE = { name: 'Customer Care', address: 'care@shop.test' };
const REFUSED = '550 5.1.1 no such user';
const ANN = { name: 'Ann', address: 'ann@far.test' };

const native = scripted({
  accounts: [{ id: 'acc-me', email: 'me@mail.test', displayName: 'Me' }],
  inbox: [
    { id: 'shop', accountId: 'acc-me', folderId: 'INBOX', subject: 'Your order', fromName: 'Shop', fromAddr: 'noreply@shop.test', toList: 'me@mail.test', ccList: 'me.too@work.test', dateSec: 1790000000, isRead: true },
    { id: 'self', accountId: 'acc-me', folderId: 'INBOX', subject: 'Note to self', fromAddr: 'me@mail.test', toList: 'me@mail.test', dateSec: 1789990000, isRead: true },
    // Her server refuses a reply to Ann, who asks for a read receipt.
    { id: 'ann', accountId: 'acc-me', folderId: 'INBOX', subject: 'Photos', fromName: 'Ann', fromAddr: 'ann@far.test', toList: 'me@mail.test', dateSec: 1789980000, isRead: true, requestReadReceipt: true, readReceiptSent: false },
  ],
  // Sends the test lets finish, by method: () => settle.
  holding: new Set(),
  waiting: new Map(),
  // The user's second account, once added: its address leaves the Cc.
  secondAccount: false,
  // Messages deleted elsewhere since they were opened.
  gone: new Set(),
  // Her server takes a reply to Ann again.
  annReachable: false,
  boot() {
    return { accounts: this.accounts, folders: FOLDERS, tags: [], smartCounts: { totalMessages: this.inbox.length } };
  },
  replies(id) {
    if (id === 'self') return { reply: { to: [], cc: [] }, replyAll: { to: [], cc: [] } };
    if (id === 'ann') return { reply: { to: [ANN], cc: [] }, replyAll: { to: [ANN], cc: [] } };
    const cc = this.secondAccount ? [] : [{ name: '', address: 'me.too@work.test' }];
    return { reply: { to: [CARE], cc: [] }, replyAll: { to: [CARE], cc } };
  },
  // The answer once the test lets it go, when it holds this method.
  when(method, answer) {
    if (!this.holding.has(method)) return answer();
    return new Promise((resolve) => this.waiting.set(method, resolve)).then(answer);
  },
  answer(method, args) {
    switch (method) {
      case 'em.bootstrap':
        return this.boot();
      case 'em.queryMessages':
        return { items: this.inbox, totalMatched: this.inbox.length, hasMore: false };
      case 'em.messageDetail': {
        if (this.gone.has(args.id)) throw Object.assign(new Error('Message not found'), { code: 'EDETAIL' });
        const m = this.inbox.find((x) => x.id === args.id);
        return { ok: true, message: { ...m, textBody: 'Body', replyTo: '', ...this.replies(args.id) }, threadMessages: [] };
      }
      case 'em.signaturesAndTemplates':
        return { signatures: [], templates: [] };
      case 'em.quickReply':
        // What the status bar said while the reply was on its way.
        this.statusWhileSending = document.getElementById('status').textContent;
        // A held answer comes once the test lets it go.
        return (this.held || Promise.resolve()).then(() =>
          this.when(method, () => {
            if (this.replies(args.id).reply.to.length === 0) throw Object.assign(new Error(NO_ONE), { code: 'EQUICKREPLY' });
            if (args.id === 'ann' && !this.annReachable) throw Object.assign(new Error(REFUSED), { code: 'EQUICKREPLY' });
            return { ok: true, sentMessageCount: 1, bootstrap: this.boot() };
          }),
        );
      case 'em.sendReadReceipt':
        return this.when(method, () => ({ ok: true, smtpStatusText: '250 2.0.0 OK', bootstrap: this.boot() }));
    }
  },
});

await startPage(web, native);
const $ = (s) => document.querySelector(s);
await until(() => document.querySelectorAll('#message-list li.msg').length === 3, 'the inbox');

// The message drawn anew in the reader (it may be the one shown already).
async function open(id) {
  const shown = $('#reader article.message');
  document.getElementById(`m-${id}`).dispatchEvent(new window.MouseEvent('click', { bubbles: true }));
  await until(() => {
    const article = $('#reader article.message');
    return article && article !== shown && article.dataset.id === id;
  }, `message ${id} in the reader`);
}

// Lets a held send of this method answer.
async function release(method) {
  await until(() => native.waiting.has(method), `${method} on its way`);
  native.holding.delete(method);
  native.waiting.get(method)();
  native.waiting.delete(method);
}

async function reply(action) {
  const asked = native.calls.length;
  $(`#reader [data-action=${action}]`).click();
  await until(() => !$('#composer').hidden, 'the composer');
  const fresh = native.calls.slice(asked).filter(([m]) => m === 'em.messageDetail');
  const fields = { to: $('#c-to').value, cc: $('#c-cc').value, focus: document.activeElement?.id, error: $('#composer .error-slot')?.textContent || '' };
  $('#c-discard').click();
  await until(() => $('#composer').hidden, 'the composer closes');
  return { ...fields, asked: fresh.map(([, a]) => a) };
}

test('Reply and Reply all take the native side\'s recipients as they stand when they open', async () => {
  await open('shop');
  const one = await reply('reply');
  assert.equal(one.to, 'Customer Care <care@shop.test>');
  assert.equal(one.cc, '');
  assert.equal(one.focus, 'c-body');
  assert.deepEqual(one.asked, [{ id: 'shop', markRead: false, blockExternalImages: true }]);
  assert.equal((await reply('replyAll')).cc, 'me.too@work.test');
  // The user adds her second account with the message still open.
  native.secondAccount = true;
  const all = await reply('replyAll');
  assert.equal(all.to, 'Customer Care <care@shop.test>');
  assert.equal(all.cc, '', 'the address of her new account is hers');
});

test('with no one to reply to, the composer opens on an empty To and says why', async () => {
  await open('self');
  const r = await reply('reply');
  assert.equal(r.to, '');
  assert.equal(r.focus, 'c-to');
  assert.equal(r.error, NO_ONE);
});

test('a refused quick reply says why beside its button and leaves no "sending" notice', async () => {
  await open('self');
  $('#quick-reply').value = 'Noted';
  $('#reader [data-action=quickReply]').click();
  const slot = () => $('#reader .quick-reply .error-slot');
  await until(() => !slot().hidden, 'the refusal beside the quick reply');
  assert.equal(slot().textContent, NO_ONE);
  assert.equal(native.statusWhileSending, '正在发送…');
  assert.equal($('#status').textContent, '', 'the notice taken back');
  assert.equal($('#quick-reply').value, 'Noted', 'the reply kept');
});

// A quick reply to the note to self, held on its way; returns what lets
// the native side answer it.
async function holdReplyToSelf() {
  await open('self');
  let answer;
  native.held = new Promise((resolve) => (answer = resolve));
  $('#quick-reply').value = 'Noted';
  $('#reader [data-action=quickReply]').click();
  await until(() => native.statusWhileSending === '正在发送…', 'the reply on its way');
  return answer;
}

test('a quick reply refused after the user opened another message still says why', async () => {
  const answer = await holdReplyToSelf();
  await open('shop');
  answer();
  native.held = null;
  await until(() => $('#status').textContent !== '正在发送…', 'the answer');
  // What the user can see: an error slot in no hidden region, or the status bar.
  const shown = [...document.querySelectorAll('.error-slot')].filter((slot) => !slot.closest('[hidden]')).map((slot) => slot.textContent);
  assert.ok(shown.includes(NO_ONE) || $('#status').textContent.includes(NO_ONE), `the refusal nowhere to be seen: status "${$('#status').textContent}", slots ${JSON.stringify(shown)}`);
});

test('a quick reply refused after a later one to another message went out names its own message', async () => {
  const answer = await holdReplyToSelf();
  native.held = null;
  await open('shop');
  $('#quick-reply').value = 'Thanks';
  $('#reader [data-action=quickReply]').click();
  await until(() => $('#status').textContent.startsWith('已发送'), 'the reply to the order sent');
  answer();
  await until(() => !$('#status').textContent.startsWith('已发送'), 'the refusal');
  assert.equal($('#status').textContent, `对“Note to self”的快速回复失败：${NO_ONE}`);
  assert.equal($('#status').dataset.tone, 'error');
  assert.equal($('#reader article.message').dataset.id, 'shop');
});

test('a quick reply refused after the user opened another message and switched to English names it in English', async () => {
  await open('self');
  native.holding.add('em.quickReply');
  $('#quick-reply').value = 'Noted';
  $('#reader [data-action=quickReply]').click();
  await until(() => native.waiting.has('em.quickReply'), 'the reply on its way');
  await open('shop');
  window.ostrel.i18n.setBundle({ lang: 'en', eff: 'en', dict: {} });
  try {
    await release('em.quickReply');
    await until(() => $('#status').dataset.tone === 'error', 'the refusal');
    assert.match($('#status').textContent, /^The quick reply to “Note to self” failed: No one to reply to/);
  } finally {
    window.ostrel.i18n.setBundle({ lang: 'zh', eff: 'zh', dict: {} });
  }
});

// A refused reply takes back its own "sending" notice, whichever of it and
// the read receipt went first, and the receipt's notice stays in force.
for (const receiptFirst of [true, false]) {
  test(`a refused reply leaves the "sending" notice of the receipt still on its way (${receiptFirst ? 'receipt' : 'reply'} first)`, async () => {
    await open('ann');
    const status = () => $('#status').textContent;
    native.holding.add('em.sendReadReceipt');
    native.holding.add('em.quickReply');
    const sendReceipt = async () => {
      $('#reader [data-action=receipt]').click();
      await until(() => native.waiting.has('em.sendReadReceipt'), 'the receipt on its way');
    };
    const sendReply = async () => {
      $('#quick-reply').value = 'Lovely';
      $('#reader [data-action=quickReply]').click();
      await until(() => native.waiting.has('em.quickReply'), 'the reply on its way');
    };
    if (receiptFirst) {
      await sendReceipt();
      await sendReply();
    } else {
      await sendReply();
      await sendReceipt();
    }
    assert.equal(status(), '正在发送…');
    await release('em.quickReply');
    const slot = () => $('#reader .quick-reply .error-slot');
    await until(() => !slot().hidden, 'the refusal beside the quick reply');
    assert.equal(slot().textContent, REFUSED);
    assert.equal(status(), '正在发送…', 'the receipt is still on its way');
    await release('em.sendReadReceipt');
    await until(() => status() !== '正在发送…', 'the receipt sent');
    assert.match(status(), /^已读回执已发送/);
  });
}

// What redraws the reader for the message whose quick reply is on its way.
const REDRAWS = [
  ['its read receipt sent', async () => {
    $('#reader [data-action=receipt]').click();
    await until(() => !$('#reader [data-action=receipt]'), 'the receipt sent');
  }],
  ['a switch of language', async () => {
    window.ostrel.i18n.setBundle({ lang: 'en', eff: 'en', dict: {} });
  }],
  ['another message opened, then it again', async () => {
    await open('shop');
    await open('ann');
  }],
];

for (const [what, redraw] of REDRAWS) {
  test(`a quick reply on its way through ${what}: the box drawn anew is busy, and the refusal goes beside its button`, async () => {
    await open('ann');
    native.holding.add('em.quickReply');
    try {
      $('#quick-reply').value = 'Lovely';
      $('#reader [data-action=quickReply]').click();
      await until(() => native.waiting.has('em.quickReply'), 'the reply on its way');
      const first = $('#reader .quick-reply');
      const fixed = () => [$('#quick-reply').readOnly, $('#reader .quick-reply input[type=checkbox]').disabled];
      // What is on its way stays as it went: more typed there would be
      // emptied with it when it is sent.
      assert.deepEqual(fixed(), [true, true], 'the box clicked can be changed while its reply is on its way');
      await redraw();
      assert.deepEqual(fixed(), [true, true], 'the box drawn anew can be changed while its reply is on its way');
      const send = () => $('#reader [data-action=quickReply]');
      assert.notEqual($('#reader .quick-reply'), first, 'the box drawn anew');
      assert.equal(send().disabled, true, 'the reply is still on its way');
      assert.equal(send().getAttribute('aria-busy'), 'true');
      assert.equal($('#quick-reply').value, 'Lovely');
      const sent = native.calls.filter(([m]) => m === 'em.quickReply').length;
      send().click();
      await new Promise((resolve) => setTimeout(resolve, 0));
      assert.equal(native.calls.filter(([m]) => m === 'em.quickReply').length, sent, 'the same reply sent twice');
      await release('em.quickReply');
      const slot = () => $('#reader .quick-reply .error-slot');
      await until(() => !send().disabled, 'the answer');
      assert.equal(slot().hidden, false, `the refusal not beside the button; status "${$('#status').textContent}"`);
      assert.equal(slot().textContent, REFUSED);
      assert.ok(!$('#status').textContent.includes(REFUSED), 'the refusal in the bar with its message on screen');
      assert.equal(send().getAttribute('aria-busy'), null);
      assert.equal($('#quick-reply').value, 'Lovely', 'the reply kept');
      assert.deepEqual(fixed(), [false, false], 'the refused reply cannot be edited');
    } finally {
      native.holding.delete('em.quickReply');
      window.ostrel.i18n.setBundle({ lang: 'zh', eff: 'zh', dict: {} });
    }
  });
}

// The reply refused while another message was shown waits in Ann's box,
// with its reason, until she sends it again or empties the box.
async function refusedAway(text) {
  await open('ann');
  native.holding.add('em.quickReply');
  $('#quick-reply').value = text;
  $('#reader .quick-reply input[type=checkbox]').checked = true;
  $('#reader [data-action=quickReply]').click();
  await until(() => native.waiting.has('em.quickReply'), 'the reply on its way');
  await open('shop');
  await release('em.quickReply');
  await until(() => $('#status').dataset.tone === 'error', 'the refusal');
  assert.equal($('#status').textContent, `对“Photos”的快速回复失败：${REFUSED}`);
  await open('ann');
}

const edit = (value) => {
  $('#quick-reply').value = value;
  $('#quick-reply').dispatchEvent(new window.Event('input', { bubbles: true }));
};

test('a quick reply refused while another message was shown is back in its box with the reason when the message is opened again', async () => {
  await refusedAway('See you Sunday');
  const slot = () => $('#reader .quick-reply .error-slot');
  const send = () => $('#reader [data-action=quickReply]');
  assert.equal($('#quick-reply').value, 'See you Sunday', 'the typed reply lost');
  assert.equal($('#reader .quick-reply input[type=checkbox]').checked, true, 'the reply-all tick lost');
  assert.equal(slot().hidden, false, 'the reason not beside the button');
  assert.equal(slot().textContent, REFUSED);
  assert.equal(send().disabled, false);
  // Her edit is what is kept from then on.
  edit('See you Saturday');
  await open('shop');
  await open('ann');
  assert.equal($('#quick-reply').value, 'See you Saturday');
  native.annReachable = true;
  try {
    send().click();
    await until(() => $('#status').textContent.startsWith('已发送'), 'the reply sent');
  } finally {
    native.annReachable = false;
  }
  const [, args] = native.calls.filter(([m]) => m === 'em.quickReply').at(-1);
  assert.deepEqual(args, { id: 'ann', replyText: 'See you Saturday', replyAll: true });
  assert.equal($('#quick-reply').value, '');
  assert.equal($('#quick-reply').readOnly, false, 'the box not given back after the reply went out');
  assert.equal(slot().hidden, true, 'the reason left after the reply went out');
  await open('shop');
  await open('ann');
  assert.equal($('#quick-reply').value, '', 'the sent reply drawn again');
  assert.equal(slot().hidden, true);
});

test('a quick reply refused with its message shown, first or when sent again, is still in its box after another message is opened', async () => {
  const slot = () => $('#reader .quick-reply .error-slot');
  for (const text of ['Lovely', 'Lovely indeed']) {
    await open('ann');
    edit(text);
    $('#reader [data-action=quickReply]').click();
    await until(() => !slot().hidden, 'the refusal beside the quick reply');
    await open('shop');
    await open('ann');
    assert.equal($('#quick-reply').value, text, 'the refused reply lost');
    assert.equal(slot().textContent, REFUSED);
  }
  edit('');
});

test('a refused quick reply kept for its message ends when the user empties its box', async () => {
  await refusedAway('Lovely');
  assert.equal($('#quick-reply').value, 'Lovely');
  edit('');
  await open('shop');
  await open('ann');
  assert.equal($('#quick-reply').value, '', 'the emptied reply brought back');
  assert.equal($('#reader .quick-reply input[type=checkbox]').checked, false);
});

test('a message deleted since it was opened: no composer, and the reader says so', async () => {
  await open('shop');
  native.gone.add('shop');
  $('#reader [data-action=reply]').click();
  await until(() => !$('#reader > .error-slot, #reader .error-slot')?.hidden, 'the error in the reader');
  assert.ok($('#composer').hidden);
  assert.match($('#reader .error-slot').textContent, /Message not found/);
  native.gone.clear();
});
