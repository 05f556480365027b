// The organiser's record forms in the whole page (jsdom) against a scripted
// native side: a field the user left alone is saved exactly as the store
// gave it, even where its control cannot show it (a start with seconds, a
// title or company holding a line break, a rule's folder or tag no longer
// offered, a signature's HTML); a field the user changed is saved as the
// form now reads it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { fileURLToPath } from 'node:url';
import { scripted, startPage, until } from '../../../node/page-dom.mjs';

const web = fileURLToPath(new URL('../../../../Apps/Ostrel/web/', import.meta.url));

const FOLDERS = ['INBOX', 'SENT', 'DRAFTS', 'TRASH'].map((id, order) => ({ id, name: id, role: id.toLowerCase(), order }));

// An invitation's meeting at 09:00:30, its title and place on two lines.
const EVENT = {
  id: 'ev-1',
  uid: 'weekly-7@other.test',
  title: 'Weekly sync\nQ3 planning',
  location: 'Room 4\r\nBuilding B',
  organizer: 'carol@other.test',
  attendees: 'alice@mail.test, carol@other.test',
  startSec: 1799571630,
  endSec: 1799575230,
  reminderMin: 15,
  status: 'CONFIRMED',
  rsvp: 'ACCEPTED',
  description: 'Agenda',
  color: '#2563EB',
};
const RULE = { id: 'r1', name: 'Reports', enabled: true, condField: 'SUBJECT', condOp: 'CONTAINS', condValue: 'report', actionMoveFolder: 'f-gone', actionAddTag: 't-gone', actionMarkRead: false, actionMarkStarred: false, actionSetTodo: false, stopProcessing: false, hitCount: 3 };
const SIGNATURE = { id: 's1', name: 'Work', roleTitle: 'Sales', company: 'Acme', htmlContent: '<div style="color:#555"><b>Ann Lee</b> · Sales</div>', isDefaultNew: true, isDefaultReply: false };
const CONTACT = { id: 'ct-1', name: 'Ann Lee', email: 'ann@mail.test', company: 'Acme\nEurope', department: '', title: '', phone: '', groupName: '', isVip: false, isWhitelisted: true, isBlacklisted: false, avatarColor: '#0EA5E9', notes: '' };

const native = scripted({
  answer(method) {
    switch (method) {
      case 'em.bootstrap':
        return { accounts: [{ id: 'acc-1', email: 'alice@mail.test', displayName: 'Alice' }], folders: FOLDERS, tags: [], smartCounts: { totalMessages: 0 } };
      case 'em.queryMessages':
        return { items: [], totalMatched: 0, hasMore: false };
      case 'em.events':
      case 'em.saveEvent':
        return [EVENT];
      case 'em.rules':
      case 'em.saveRule':
        return [RULE];
      case 'em.signaturesAndTemplates':
      case 'em.saveSignature':
        return { signatures: [SIGNATURE], templates: [] };
      case 'em.contacts':
      case 'em.saveContact':
        return [CONTACT];
    }
  },
});

const app = await startPage(web, native);
const $$ = (s) => [...document.querySelectorAll(s)];

function closeAll() {
  for (const open of $$('dialog[open]').reverse()) open.querySelector('.dialog-close').click();
}

// Opens the organiser's `view`, then the editor of its row `row`.
async function editor(view, row) {
  closeAll();
  app.actions.organiser(view);
  await until(() => document.querySelector(`dialog[open] ${row}`), `the ${view}`);
  [...document.querySelector(`dialog[open] ${row}`).querySelectorAll('button')].find((b) => b.textContent === '编辑').click();
  await until(() => $$('dialog[open]').length === 2, `the ${view} editor`);
  return $$('dialog[open]').pop();
}

// Types into (or ticks) the form's controls as the user would change them.
function change(dialog, values) {
  for (const [name, value] of Object.entries(values)) {
    const el = dialog.querySelector(`[name=${name}]`);
    if (el.type === 'checkbox') el.click();
    else {
      el.value = value;
      el.dispatchEvent(new window.Event('input', { bubbles: true }));
      el.dispatchEvent(new window.Event('change', { bubbles: true }));
    }
  }
}

async function save(dialog, command) {
  const before = native.calls.filter(([m]) => m === command).length;
  dialog.querySelector('.dialog-buttons button.primary').click();
  await until(() => native.calls.filter(([m]) => m === command).length > before, command);
  await until(() => !dialog.open, 'the editor closed');
  closeAll();
  return native.last(command);
}

const localSec = (text) => Date.parse(text) / 1000;
const pad = (n) => String(n).padStart(2, '0');
// How a datetime control reads `sec`, to the minute, in local time.
function localInput(sec) {
  const d = new Date(sec * 1000);
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}T${pad(d.getHours())}:${pad(d.getMinutes())}`;
}

test('an event saved after another field changed keeps its start, end, title and place as the store gave them', async () => {
  for (const [what, edits, expected] of [
    ['the colour', { color: '#dc2626' }, { ...EVENT, color: '#dc2626' }],
    ['the reminder', { reminderMin: '30' }, { ...EVENT, reminderMin: 30 }],
    ['the agenda', { description: 'Agenda\nand notes' }, { ...EVENT, description: 'Agenda\nand notes' }],
  ]) {
    const dialog = await editor('calendar', '[data-event=ev-1]');
    change(dialog, edits);
    assert.deepEqual(await save(dialog, 'em.saveEvent'), expected, what);
  }
});

test('a field the user changed in the event form is saved as typed', async () => {
  const dialog = await editor('calendar', '[data-event=ev-1]');
  // A quarter of an hour earlier, as the control takes it: to the minute.
  const earlier = localInput(EVENT.startSec - 900);
  change(dialog, { startSec: earlier, title: 'Weekly sync' });
  const saved = await save(dialog, 'em.saveEvent');
  assert.equal(saved.startSec, localSec(earlier));
  assert.equal(saved.startSec, EVENT.startSec - 930);
  assert.equal(saved.title, 'Weekly sync');
  assert.deepEqual({ ...saved, startSec: EVENT.startSec, title: EVENT.title }, EVENT, 'the rest as it was');
});

test('rules, signatures and contacts keep what their controls cannot show unless the user changes it', async () => {
  let dialog = await editor('rules', '[data-rule=r1]');
  change(dialog, { name: 'Monthly reports' });
  assert.deepEqual(await save(dialog, 'em.saveRule'), { ...RULE, name: 'Monthly reports' }, 'a folder and tag no longer offered');
  dialog = await editor('rules', '[data-rule=r1]');
  change(dialog, { actionMoveFolder: 'TRASH', actionMarkRead: true });
  assert.deepEqual(await save(dialog, 'em.saveRule'), { ...RULE, actionMoveFolder: 'TRASH', actionMarkRead: true }, 'the folder chosen');

  dialog = await editor('signatures', '[data-signature=s1]');
  change(dialog, { name: 'Office' });
  const { id: sigId, name, ...sigRest } = SIGNATURE;
  assert.deepEqual(await save(dialog, 'em.saveSignature'), { id: sigId, name: 'Office', ...sigRest }, 'the HTML as it was');
  dialog = await editor('signatures', '[data-signature=s1]');
  change(dialog, { text: 'Ann Lee\nSales lead' });
  const typed = await save(dialog, 'em.saveSignature');
  assert.doesNotMatch(typed.htmlContent, /color:#555/);
  assert.match(typed.htmlContent, /Sales lead/, 'the text typed');

  dialog = await editor('contacts', '[data-contact=ct-1]');
  change(dialog, { isVip: true });
  assert.deepEqual(await save(dialog, 'em.saveContact'), { ...CONTACT, isVip: true }, 'a company on two lines');
  dialog = await editor('contacts', '[data-contact=ct-1]');
  change(dialog, { company: 'Acme Asia' });
  assert.deepEqual(await save(dialog, 'em.saveContact'), { ...CONTACT, company: 'Acme Asia' });
});

test('a new event is saved as its form reads', async () => {
  closeAll();
  app.actions.organiser('calendar');
  await until(() => document.querySelector('dialog[open] [data-event=ev-1]'), 'the calendar');
  $$('dialog[open] .dialog-buttons button.primary').find((b) => b.textContent === '新建日程').click();
  await until(() => $$('dialog[open]').length === 2, 'the new event editor');
  const dialog = $$('dialog[open]').pop();
  change(dialog, { title: 'Lunch', startSec: '2027-02-01T12:00', endSec: '2027-02-01T13:00' });
  const saved = await save(dialog, 'em.saveEvent');
  assert.deepEqual(saved, { title: 'Lunch', location: '', startSec: localSec('2027-02-01T12:00'), endSec: localSec('2027-02-01T13:00'), reminderMin: 15, attendees: '', color: '#2563eb', description: '' });
});

test('a rule whose folder and tag are gone shows them as such, and the user can still choose no folder and no tag', async () => {
  let dialog = await editor('rules', '[data-rule=r1]');
  const shown = (name) => dialog.querySelector(`[name=${name}]`).selectedOptions[0]?.textContent;
  assert.equal(shown('actionMoveFolder'), 'f-gone（已不可用）', 'not "不移动", which the rule does not do');
  assert.equal(shown('actionAddTag'), 't-gone（已不可用）');
  change(dialog, { actionMoveFolder: '', actionAddTag: '' });
  assert.deepEqual(await save(dialog, 'em.saveRule'), { ...RULE, actionMoveFolder: '', actionAddTag: '' }, 'the first option chosen');
  dialog = await editor('rules', '[data-rule=r1]');
  change(dialog, { actionMoveFolder: 'TRASH' });
  change(dialog, { actionMoveFolder: 'f-gone' });
  assert.deepEqual(await save(dialog, 'em.saveRule'), RULE, 'changed and changed back');
});
