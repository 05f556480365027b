// The keyboard: what each key asks for where the focus is.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { resolveKey, SHORTCUTS } from '../../../../Apps/Ostrel/web/js/mail/keys.js';

const key = (k, mods = {}) => ({ key: k, ctrlKey: false, metaKey: false, shiftKey: false, altKey: false, ...mods });
const inList = { list: true };

test('keys in the message list', () => {
  const cases = [
    [key('j'), 'next'],
    [key('ArrowDown'), 'next'],
    [key('k'), 'previous'],
    [key('ArrowUp', { shiftKey: true }), 'extendPrevious'],
    [key('ArrowDown', { shiftKey: true }), 'extendNext'],
    [key('Enter'), 'open'],
    [key('c'), 'compose'],
    [key('n', { ctrlKey: true }), 'compose'],
    [key('r'), 'reply'],
    [key('r', { ctrlKey: true }), 'reply'],
    [key('R', { ctrlKey: true, shiftKey: true }), 'replyAll'],
    [key('a'), 'replyAll'],
    [key('f'), 'forward'],
    [key('l', { ctrlKey: true }), 'forward'],
    [key('Delete'), 'delete'],
    [key('Delete', { shiftKey: true }), 'deleteForever'],
    [key('#', { shiftKey: true }), 'delete'],
    [key('!', { shiftKey: true }), 'spam'],
    [key('s'), 'toggleStar'],
    [key('I', { shiftKey: true }), 'markRead'],
    [key('U', { shiftKey: true }), 'markUnread'],
    [key('/'), 'search'],
    [key('f', { ctrlKey: true }), 'search'],
    [key('a', { ctrlKey: true }), 'selectAll'],
    [key('x'), 'toggleSelect'],
    [key('F5'), 'sync'],
    [key('Escape'), 'escape'],
    [key('?', { shiftKey: true }), 'help'],
    [key('z'), null],
    [key('j', { altKey: true }), null],
  ];
  for (const [event, action] of cases) assert.equal(resolveKey(event, inList), action, JSON.stringify(event));
});

test('typing in a field keeps its keys; Ctrl shortcuts still work, but not select all', () => {
  const typing = { typing: true };
  for (const k of ['j', 'k', 'r', 'a', 'Delete', '/', 'Enter', 's']) assert.equal(resolveKey(key(k), typing), null, k);
  assert.equal(resolveKey(key('n', { ctrlKey: true }), typing), 'compose');
  assert.equal(resolveKey(key('a', { ctrlKey: true }), typing), null);
  assert.equal(resolveKey(key('Escape'), typing), 'escape');
});

test('in the composer only send, save draft, a new message and escape are taken', () => {
  const composing = { composing: true, typing: true };
  assert.equal(resolveKey(key('Enter', { ctrlKey: true }), composing), 'send');
  assert.equal(resolveKey(key('s', { ctrlKey: true }), composing), 'saveDraft');
  assert.equal(resolveKey(key('Escape'), composing), 'escape');
  assert.equal(resolveKey(key('n', { ctrlKey: true }), composing), 'compose', 'a new message (the open one is kept when it has changes)');
  for (const e of [key('r', { ctrlKey: true }), key('Enter'), key('j'), key('F5')])
    assert.equal(resolveKey(e, composing), null, e.key);
});

test('a dialog keeps every key but Escape; Enter opens only from the list', () => {
  assert.equal(resolveKey(key('j'), { dialog: true }), null);
  assert.equal(resolveKey(key('Delete'), { dialog: true }), null);
  assert.equal(resolveKey(key('Enter'), { list: false }), null);
  assert.equal(resolveKey(key('o'), { list: false }), null);
  assert.equal(resolveKey(key('j'), { list: false }), 'next');
});

test('the help lists a label for every shortcut', () => {
  for (const [keys, label] of SHORTCUTS) assert.ok(keys && label);
});
