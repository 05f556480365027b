// The organiser's cancellation of a meeting in the whole page (jsdom)
// against a scripted native side: its card offers one action, marking the
// meeting cancelled in the calendar (nothing sent), only where the store
// names the event it may mark; the calendar then lists the meeting as
// cancelled at its time. Where it may not, the card says why and offers
// nothing; a refusal shows in the card, in the user's language.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { fileURLToPath } from 'node:url';
import { scripted, startPage, until } from '../../../node/page-dom.mjs';

const web = fileURLToPath(new URL('../../../../Apps/Ostrel/web/', import.meta.url));

const FOLDERS = ['INBOX', 'SENT', 'DRAFTS', 'TRASH'].map((id, order) => ({ id, name: id, role: id.toLowerCase(), order }));
const CANCELLED = '组织者已取消此会议，无需答复';
const OTHER_ORGANISER = '这份取消通知不是这场会议的组织者发出的，不能改动日历中的会议';
const SYNC = { uid: 'weekly-sync-42@other.test', title: 'Weekly sync', organizer: 'carol@other.test', startSec: 1799571600, endSec: 1799575200, status: 'CANCELLED', answerEventId: '', noAnswerReason: CANCELLED };

const native = scripted({
  events: [{ id: 'ev-9', uid: SYNC.uid, title: 'Weekly sync', startSec: 1799571600, endSec: 1799575200, status: 'CONFIRMED', rsvp: 'ACCEPTED' }],
  // The store refuses the next mark with this text, once.
  refuse: '',
  inbox: [
    { id: 'cxl', accountId: 'acc-2001', folderId: 'INBOX', subject: 'Cancelled: Weekly sync', fromAddr: 'carol@other.test', dateSec: 1790000180, isRead: true, hasCalendarInvite: true },
    { id: 'forged', accountId: 'acc-2001', folderId: 'INBOX', subject: 'Cancelled: Weekly sync (forged)', fromAddr: 'mallory@other.test', dateSec: 1790000240, isRead: true, hasCalendarInvite: true },
  ],
  invites: {
    cxl: { ...SYNC, cancelEventId: 'ev-9', cancelNote: '' },
    forged: { ...SYNC, organizer: 'mallory@other.test', cancelEventId: '', cancelNote: OTHER_ORGANISER },
  },
  answer(method, args) {
    switch (method) {
      case 'em.bootstrap':
        return { accounts: [{ id: 'acc-2001', email: 'alice@mail.test', displayName: 'Alice', defaultSigId: '', replySigId: '', signatureText: '' }], folders: FOLDERS, tags: [], smartCounts: { totalMessages: 2 } };
      case 'em.queryMessages':
        return { items: this.inbox, totalMatched: this.inbox.length, hasMore: false };
      case 'em.messageDetail': {
        const m = this.inbox.find((x) => x.id === args.id);
        return { ok: true, message: { ...m, textBody: 'Cancelled', calendarEventId: '', calendarInvite: { ...this.invites[args.id] } }, threadMessages: [] };
      }
      case 'em.signaturesAndTemplates':
        return { signatures: [], templates: [] };
      case 'em.events':
        return this.events;
      case 'em.respondInvite': {
        if (this.refuse) {
          const error = this.refuse;
          this.refuse = '';
          return { ok: false, rsvp: args.rsvp, eventId: '', error, events: this.events };
        }
        this.events = this.events.map((e) => (e.id === 'ev-9' ? { ...e, status: 'CANCELLED' } : e));
        return { ok: true, rsvp: args.rsvp, eventId: 'ev-9', error: '', events: this.events };
      }
    }
  },
});

const app = await startPage(web, native);
const $ = (s) => document.querySelector(s);
await until(() => document.querySelectorAll('#message-list li.msg').length === 2, 'the inbox');

const language = (lang) => app.i18n.setBundle({ lang, eff: lang, dict: {} });
const marks = () => native.calls.filter(([m]) => m === 'em.respondInvite').length;

async function openCancellation(id) {
  document.getElementById(`m-${id}`).dispatchEvent(new window.MouseEvent('click', { bubbles: true }));
  await until(() => $('#reader .invite') && $('#reader .subject').textContent === native.inbox.find((m) => m.id === id).subject, 'the cancellation card');
  for (let i = 0; i < 5; i++) await new Promise((r) => setTimeout(r, 0));
  return $('#reader .invite');
}

test('a cancellation the calendar may take offers to mark the meeting cancelled, and does so only when asked', async () => {
  const asked = native.calls.filter(([m]) => m === 'em.events').length;
  const card = await openCancellation('cxl');
  await until(() => native.calls.filter(([m]) => m === 'em.events').length > asked, 'the calendar asked');
  assert.match(card.textContent, new RegExp(CANCELLED));
  assert.equal(card.querySelectorAll('button[data-rsvp]').length, 0, 'no answer buttons');
  const mark = card.querySelector('button[data-action=applyCancel]');
  assert.ok(mark && !mark.hidden, 'the one action');
  assert.equal(mark.textContent, '在日历中标为已取消');
  assert.match(card.textContent, /只改动本机日历，组织者不会收到通知/);
  assert.equal($('#reader .invite-cancel-state').textContent, '', 'nothing claimed before the mark');
  assert.equal(marks(), 0, 'opening it marks nothing');

  // The store refuses once: the card says why, in the user's language.
  language('en');
  await until(() => $('#reader button[data-action=applyCancel]') && $('#reader button[data-action=applyCancel]').textContent === 'Mark as cancelled in the calendar', 'the English card');
  native.refuse = OTHER_ORGANISER;
  $('#reader button[data-action=applyCancel]').click();
  await until(() => /does not come from the meeting’s organiser/.test($('#reader .invite .error-slot').textContent), 'the refusal in the card');
  assert.equal(native.events[0].status, 'CONFIRMED');
  assert.ok(!$('#reader button[data-action=applyCancel]').hidden);

  $('#reader button[data-action=applyCancel]').click();
  await until(() => $('#reader .invite-cancel-state').dataset.cancelled === 'true', 'the meeting marked');
  assert.deepEqual(native.last('em.respondInvite'), { msgId: 'cxl', rsvp: 'CANCELLED' });
  assert.equal($('#reader .invite-cancel-state').textContent, 'The meeting is marked as cancelled in your calendar');
  assert.ok($('#reader button[data-action=applyCancel]').hidden, 'nothing more to do');
  assert.equal($('#reader .invite .error-slot').textContent, '');
  language('zh');
  // Drawn again, the card reads the calendar and still knows.
  await until(() => $('#reader .invite-cancel-state') && $('#reader .invite-cancel-state').textContent === '日历中的这场会议已标为取消', 'the mark drawn again');
  assert.ok($('#reader button[data-action=applyCancel]').hidden);

  // The calendar lists the meeting as cancelled, at its time.
  await app.actions.organiser('calendar');
  await until(() => document.querySelector('[data-event=ev-9]'), 'the calendar');
  const row = document.querySelector('[data-event=ev-9]').textContent;
  assert.match(row, /Weekly sync/);
  assert.match(row, /已取消/);
  assert.match(row, /已接受/);
  document.querySelector('dialog[open] button[data-action=close], dialog[open] .dialog-close')?.click();
});

test('a cancellation the calendar may not take says why and offers nothing', async () => {
  const before = marks();
  const card = await openCancellation('forged');
  assert.equal(card.querySelectorAll('button').length, 0, 'no action');
  assert.match(card.textContent, new RegExp(OTHER_ORGANISER));
  language('en');
  await until(() => /This cancellation does not come from the meeting’s organiser/.test($('#reader .invite').textContent), 'the English note');
  language('zh');
  assert.equal(marks(), before);
});
