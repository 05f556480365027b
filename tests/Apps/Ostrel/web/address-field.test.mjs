// The completion list under an address field in a DOM (jsdom): text
// committed by an input method lists contacts as typed text does, whether
// the committing input event comes before compositionend, after it or not
// at all; the method's unfinished text lists nothing; a list that would
// offer only the address already typed stays closed, and one for a piece
// that may be a whole address (a host needs no dot) lets clicks through to
// the field under it; what is typed stays unless an
// option is chosen (Enter takes the first only of a partial name, never
// of a piece with an at sign; the arrows or a moving pointer point at
// another, highlighted); the composer's fields share the list, and one
// field neither hides nor takes another's; the list is placed under the
// field in its scrolled container from the first time it opens.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';

const { JSDOM } = createRequire(new URL('../../../node/', import.meta.url))('jsdom');
const { window } = new JSDOM('<form id="composer"><input id="to"><input id="cc"><ul id="c-suggest" hidden></ul></form>', { pretendToBeVisual: true });
for (const name of ['document', 'Node', 'Event']) globalThis[name] = window[name];
const { attachCompletion } = await import('../../../../Apps/Ostrel/web/js/mail/address-field.js');

const contacts = [
  { name: '王芳', email: 'wang.fang@mail.test' },
  { name: '王芳', email: 'fang@work.test' },
  { name: 'Wang Fangzhou', email: 'wangfang@ascii.test' },
  { name: '李雷', email: 'li@mail.test' },
];
const input = document.getElementById('to');
const popup = document.getElementById('c-suggest');
const completion = attachCompletion(input, { contacts: () => contacts, popup });
const listed = () => (popup.hidden ? [] : Array.from(popup.querySelectorAll('li'), (li) => li.textContent));

function fire(type, init = {}) {
  const event = type === 'input' ? new window.InputEvent('input', { bubbles: true, ...init }) : new window.CompositionEvent(type, { bubbles: true, ...init });
  input.dispatchEvent(event);
}

function set(value) {
  input.value = value;
  input.setSelectionRange(value.length, value.length);
}

// One composition as engines order it: the method's text while composing,
// then the commit with or without its own input event.
const COMMITS = {
  'input before compositionend': () => {
    set('王芳');
    fire('input', { isComposing: true, data: '王芳' });
    fire('compositionend', { data: '王芳' });
  },
  'input after compositionend': () => {
    set('王芳');
    fire('compositionend', { data: '王芳' });
    fire('input', { data: '王芳' });
  },
  'no input for the commit': () => {
    set('王芳');
    fire('compositionend', { data: '王芳' });
  },
};

for (const [order, commit] of Object.entries(COMMITS)) {
  test(`text committed by an input method lists its contacts (${order})`, () => {
    completion.close();
    set('');
    input.focus();
    fire('compositionstart');
    for (const preedit of ['w', 'wang', 'wangfang']) {
      set(preedit);
      fire('input', { isComposing: true, data: preedit });
    }
    assert.deepEqual(listed(), [], 'the unfinished text lists nothing');
    commit();
    assert.deepEqual(listed(), ['王芳 <wang.fang@mail.test>', '王芳 <fang@work.test>']);
  });
}

test('typed text lists its contacts as before', () => {
  completion.close();
  set('wangf');
  fire('input', { data: 'f' });
  assert.deepEqual(listed(), ['Wang Fangzhou <wangfang@ascii.test>']);
});

const people = [
  { name: 'bob', email: 'bob@example.org' },
  { name: 'Bobby', email: 'bob@example.org.test' },
];

// How the list offers itself: open, and whether a click on it goes
// through to the field under it.
const OPEN = 'open';
const PASSIVE = 'lets clicks through';

const ALREADY_TYPED = [
  // [contacts, typed, listed, how]
  [people.slice(0, 1), 'bob@example.org', [], ''],
  [people.slice(0, 1), 'BOB@Example.org', [], ''],
  [people.slice(0, 1), 'alice@mail.test, bob@example.org', [], ''],
  [people, 'Bob <bob@example.org>', [], ''],
  [people.slice(0, 1), 'bob@', ['bob <bob@example.org>'], OPEN],
  [people, 'bob@', ['bob <bob@example.org>', 'Bobby <bob@example.org.test>'], OPEN],
  // A piece that may be a whole address (a host needs no dot) still lists
  // the longer addresses that start with it, but a click on the list meant
  // for the next field goes there.
  [people.slice(0, 1), 'bob@example', ['bob <bob@example.org>'], PASSIVE],
  [people, 'bob@example', ['bob <bob@example.org>', 'Bobby <bob@example.org.test>'], PASSIVE],
  [people.slice(0, 1), 'bob@example.or', ['bob <bob@example.org>'], PASSIVE],
  [people, 'bob@example.org', ['bob <bob@example.org>', 'Bobby <bob@example.org.test>'], PASSIVE],
  [people, 'bob@exam.org', [], ''],
];

test('a list offering only the address already typed stays closed; one for an address that may be whole lets clicks through', () => {
  let known = [];
  const cc = document.getElementById('cc');
  const list = attachCompletion(cc, { contacts: () => known, popup });
  for (const [contacts, typed, expected, how] of ALREADY_TYPED) {
    list.close();
    known = contacts;
    cc.value = typed;
    cc.setSelectionRange(typed.length, typed.length);
    cc.dispatchEvent(new window.InputEvent('input', { bubbles: true, data: typed.slice(-1) }));
    assert.deepEqual(listed(), expected, typed);
    if (expected.length) assert.equal(popup.classList.contains('passive') ? PASSIVE : OPEN, how, typed);
  }
  list.close();
});

// The contacts of the key cases: a user who writes to new people at the
// same domains, and to a host without a dot in its name.
const known = [
  { name: '王芳', email: 'wang.fang@corp.example' },
  { name: 'bob', email: 'bob@example.org', interactionCount: 3 },
  { name: 'jimbob', email: 'jimbob@example.org', interactionCount: 2 },
  { name: 'joann', email: 'joann@example.org', interactionCount: 1 },
  { name: 'root', email: 'root@localhost.localdomain' },
];

const typeIn = (field, typed) => {
  field.value = typed;
  field.setSelectionRange(typed.length, typed.length);
  field.dispatchEvent(new window.InputEvent('input', { bubbles: true, data: typed.slice(-1) }));
};
const press = (field, key) => field.dispatchEvent(new window.KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));

// A field of its own for a test, with the shared list.
function newField(id) {
  const field = document.createElement('input');
  field.id = id;
  document.getElementById('composer').append(field);
  return { field, list: attachCompletion(field, { contacts: () => known, popup }) };
}

// Keys in the field after typing; how many options the typed text lists,
// then what To holds after the keys (the list closed).
const KEYS = [
  // [typed, options listed, keys, To after them]
  ['fang@corp.example', 0, ['Enter'], 'fang@corp.example'],
  ['ann@example.org', 0, ['Enter'], 'ann@example.org'],
  ['ann@example.org', 0, ['Tab'], 'ann@example.org'],
  ['bob@example.org', 0, ['Enter'], 'bob@example.org'],
  // An address being written, or one that may be whole while a contact's
  // is longer, stays through Enter and Tab; the arrows choose.
  ['root@localhost', 1, ['Enter'], 'root@localhost'],
  ['root@localhost', 1, ['Tab'], 'root@localhost'],
  ['root@localhost', 1, ['ArrowDown', 'Tab'], 'root <root@localhost.localdomain>, '],
  ['bob@ex', 1, ['Enter'], 'bob@ex'],
  ['joann@example.o', 1, ['Enter'], 'joann@example.o'],
  ['joann@example.o', 1, ['ArrowDown', 'Enter'], 'joann <joann@example.org>, '],
  ['joann@', 1, ['Enter'], 'joann@'],
  ['joann@', 1, ['ArrowDown', 'Enter'], 'joann <joann@example.org>, '],
  ['jo', 1, ['Enter'], 'joann <joann@example.org>, '],
  ['wang', 1, ['Enter'], '王芳 <wang.fang@corp.example>, '],
  ['root', 1, ['Enter'], 'root <root@localhost.localdomain>, '],
  ['j', 2, ['ArrowDown', 'ArrowDown', 'Enter'], 'joann <joann@example.org>, '],
  ['j', 2, ['ArrowDown', 'Tab'], 'jimbob <jimbob@example.org>, '],
  ['j', 2, ['ArrowUp', 'Enter'], 'joann <joann@example.org>, '],
  ['j', 2, ['Tab'], 'j'],
  ['j', 2, ['Escape', 'Enter'], 'j'],
];

test('what is typed stays unless an option is chosen; Enter takes the first of a partial name', () => {
  const { field, list } = newField('keys');
  for (const [typed, count, keys, expected] of KEYS) {
    list.close();
    typeIn(field, typed);
    const what = `${typed} ${keys.join(' ')}`;
    assert.equal(listed().length, count, `${what}: listed`);
    for (const key of keys) press(field, key);
    assert.equal(field.value, expected, what);
    assert.deepEqual(listed(), [], `${what}: the list closed`);
  }
  list.close();
});

// A mousemove over the page as the engine sends it.
const moveTo = (target, x, y) => target.dispatchEvent(new window.MouseEvent('mousemove', { bubbles: true, screenX: x, screenY: y }));
const options = () => Array.from(popup.querySelectorAll('li'));
const lit = () => options().filter((li) => li.classList.contains('active')).map((li) => li.textContent);

test('the option the pointer moves onto is the one highlighted and the one Enter takes; a list opening under a resting pointer points at none', () => {
  const { field, list } = newField('pointer');
  moveTo(document.body, 10, 10);
  typeIn(field, 'j');
  moveTo(options()[1], 10, 40);
  assert.deepEqual(lit(), ['joann <joann@example.org>'], 'the pointed option highlighted');
  assert.equal(field.getAttribute('aria-activedescendant'), 'sugg-1');
  press(field, 'Enter');
  assert.equal(field.value, 'joann <joann@example.org>, ', 'Enter takes the highlighted option');

  // The list opens under the pointer, which has not moved since.
  typeIn(field, 'j');
  moveTo(options()[1], 10, 40);
  assert.deepEqual(lit(), [], 'nothing pointed at');
  press(field, 'Enter');
  assert.equal(field.value, 'jimbob <jimbob@example.org>, ', 'Enter takes the first');

  // The arrows move the highlight from the option pointed at.
  typeIn(field, 'j');
  moveTo(options()[1], 12, 41);
  press(field, 'ArrowDown');
  assert.deepEqual(lit(), ['jimbob <jimbob@example.org>']);
  list.close();
});

test('the field left neither hides the list of the field entered nor takes its keys, and a field takes no list it does not show', async () => {
  const to = newField('shared-to');
  const cc = newField('shared-cc');
  // Tab from To with its list open, a letter in Cc at once: To's blur
  // closes To's list a moment later.
  typeIn(to.field, 'jo');
  assert.deepEqual(listed(), ['joann <joann@example.org>']);
  press(to.field, 'Tab');
  to.field.dispatchEvent(new window.FocusEvent('blur'));
  typeIn(cc.field, 'b');
  await new Promise((resolve) => setTimeout(resolve, 150));
  assert.deepEqual(listed(), ['bob <bob@example.org>'], "Cc's list stays shown");
  press(cc.field, 'Enter');
  assert.equal(cc.field.value, 'bob <bob@example.org>, ', 'Enter takes the option shown');

  // Cc's list drawn over by To's: keys in Cc take none of To's options
  // nor its own, which the user no longer sees.
  typeIn(cc.field, 'b');
  typeIn(to.field, 'jo');
  for (const key of ['ArrowDown', 'Enter']) press(cc.field, key);
  assert.equal(cc.field.value, 'b');
  assert.deepEqual(listed(), ['joann <joann@example.org>'], "To's list as it was");
  assert.deepEqual(lit(), []);
  to.list.close();
  cc.list.close();
});

// The engine's layout as far as the list uses it: a hidden list has no
// offsetParent; the composer scrolls and has a 1px border.
function layOut(scrollTop) {
  const composer = document.getElementById('composer');
  const rect = (left, top, width, height) => () => ({ left, top, width, height, right: left + width, bottom: top + height });
  composer.getBoundingClientRect = rect(600, 40, 700, 400);
  Object.defineProperties(composer, { clientLeft: { value: 1, configurable: true }, clientTop: { value: 1, configurable: true } });
  composer.scrollLeft = 0;
  Object.defineProperty(composer, 'scrollTop', { value: scrollTop, configurable: true });
  input.getBoundingClientRect = rect(680, 100, 500, 30);
  Object.defineProperty(popup, 'offsetParent', { get: () => (popup.hidden ? null : composer), configurable: true });
}

for (const scrollTop of [0, 120]) {
  test(`the list opens under the field, its container scrolled by ${scrollTop}`, () => {
    layOut(scrollTop);
    completion.close();
    set('王');
    fire('input', { data: '王' });
    assert.deepEqual(listed(), ['王芳 <wang.fang@mail.test>', '王芳 <fang@work.test>']);
    // The field's bottom left, 680,130 on screen, from the composer's
    // inner corner 601,41 moved up by its scroll.
    assert.deepEqual([popup.style.left, popup.style.top, popup.style.minWidth], ['79px', `${89 + scrollTop}px`, '500px']);
    completion.close();
  });
}
