// The completion list under an address field in a DOM (jsdom): text
// committed by an input method lists contacts as typed text does, whether
// the committing input event comes before compositionend, after it or not
// at all; the method's unfinished text lists nothing; a list that would
// offer only the address already typed stays closed, and every option
// listed, for a partial name or for a piece that may be a whole address,
// is taken by a left click and by no other button; what is typed stays
// unless an option is chosen (Enter takes the first only of a partial
// name, never of a piece with an at sign, and a name typed whole before a
// longer important one; the arrows or a moving pointer point at another,
// highlighted; the caret moved out of the listed piece closes the list,
// within it keeps it); the composer's fields share the list, and one field
// neither hides nor takes another's; the list opens in the flow right
// after the row of the field that draws it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';

const { JSDOM } = createRequire(new URL('../../../node/', import.meta.url))('jsdom');
const { window } = new JSDOM('<form id="composer"><label class="row"><input id="to"></label><label class="row"><input id="cc"></label><ul id="c-suggest" hidden></ul></form>', { pretendToBeVisual: true });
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

const ALREADY_TYPED = [
  // [contacts, typed, listed]
  [people.slice(0, 1), 'bob@example.org', []],
  [people.slice(0, 1), 'BOB@Example.org', []],
  [people.slice(0, 1), 'alice@mail.test, bob@example.org', []],
  [people, 'Bob <bob@example.org>', []],
  [people.slice(0, 1), 'bob@', ['bob <bob@example.org>']],
  [people, 'bob@', ['bob <bob@example.org>', 'Bobby <bob@example.org.test>']],
  // A piece that may be a whole address (a host needs no dot) still lists
  // the longer addresses that start with it.
  [people.slice(0, 1), 'bob@example', ['bob <bob@example.org>']],
  [people, 'bob@example', ['bob <bob@example.org>', 'Bobby <bob@example.org.test>']],
  [people.slice(0, 1), 'bob@example.or', ['bob <bob@example.org>']],
  [people, 'bob@example.org', ['bob <bob@example.org>', 'Bobby <bob@example.org.test>']],
  [people, 'bob@exam.org', []],
  [people, 'bo', ['bob <bob@example.org>', 'Bobby <bob@example.org.test>']],
];

// A mousedown on an option as the engine sends it for a button (0 left,
// 1 middle, 2 right); whether the engine may go on to move the focus.
const mouseDown = (target, button) => target.dispatchEvent(new window.MouseEvent('mousedown', { bubbles: true, cancelable: true, button }));

test('a list offering only the address already typed stays closed; any option listed is taken by a left click only', () => {
  let known = [];
  const cc = document.getElementById('cc');
  const list = attachCompletion(cc, { contacts: () => known, popup });
  const typeInCc = (typed) => {
    cc.value = typed;
    cc.setSelectionRange(typed.length, typed.length);
    cc.dispatchEvent(new window.InputEvent('input', { bubbles: true, data: typed.slice(-1) }));
  };
  for (const [contacts, typed, expected] of ALREADY_TYPED) {
    list.close();
    known = contacts;
    typeInCc(typed);
    assert.deepEqual(listed(), expected, typed);
    if (!expected.length) continue;
    const last = () => popup.querySelectorAll('li')[expected.length - 1];
    for (const button of [2, 1]) {
      assert.equal(mouseDown(last(), button), false, `${typed}: the focus stays in the field`);
      assert.equal(cc.value, typed, `${typed}: button ${button} takes nothing`);
      assert.deepEqual(listed(), expected, `${typed}: button ${button} leaves the list`);
    }
    mouseDown(last(), 0);
    assert.equal(cc.value, `${expected[expected.length - 1]}, `, `${typed}: a left click takes the option`);
    assert.deepEqual(listed(), [], `${typed}: the list closed`);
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
function newField(id, book = known) {
  const field = document.createElement('input');
  field.id = id;
  const row = document.createElement('label');
  row.className = 'row';
  row.append(field);
  document.getElementById('composer').append(row);
  return { field, list: attachCompletion(field, { contacts: () => book, popup }) };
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

// The caret moved without typing after "bob@example.org, jo" listed
// joann, by a key or a click in the field's text: where it went, then To
// after Enter.
const MOVES = [
  // [how, caret, To after Enter]
  ['Home', 0, 'bob@example.org, jo'],
  ['ArrowLeft across the comma', 15, 'bob@example.org, jo'],
  ['a click in bob', 2, 'bob@example.org, jo'],
  ['ArrowLeft within jo', 18, 'bob@example.org, joann <joann@example.org>, '],
  ['a click in jo', 17, 'bob@example.org, joann <joann@example.org>, '],
];

test('a list for a piece the caret has left is closed, and Enter takes nothing; within the piece it stays', () => {
  const { field, list } = newField('moves');
  for (const [how, caret, expected] of MOVES) {
    typeIn(field, 'bob@example.org, jo');
    assert.deepEqual(listed(), ['joann <joann@example.org>'], how);
    field.setSelectionRange(caret, caret);
    const event = how.startsWith('a click') ? new window.MouseEvent('mouseup', { bubbles: true }) : new window.KeyboardEvent('keyup', { key: how.split(' ')[0], bubbles: true });
    field.dispatchEvent(event);
    assert.equal(listed().length, expected.endsWith(', ') ? 1 : 0, `${how}: listed`);
    press(field, 'Enter');
    assert.equal(field.value, expected, how);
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

test('a name typed whole comes before a longer, important one that starts with it, and Enter takes it', () => {
  const { field, list } = newField('exact', [
    { name: 'Anna', email: 'anna@y.test', isVip: true, interactionCount: 40 },
    { name: 'Ann', email: 'ann@x.test' },
  ]);
  for (const typed of ['Ann', 'ann', 'ANN']) {
    typeIn(field, typed);
    assert.deepEqual(listed(), ['Ann <ann@x.test>', 'Anna <anna@y.test>'], typed);
    press(field, 'Enter');
    assert.equal(field.value, 'Ann <ann@x.test>, ', typed);
  }
  typeIn(field, 'An');
  press(field, 'Enter');
  assert.equal(field.value, 'Anna <anna@y.test>, ', 'a partial name takes the first by rank');
  list.close();
});

test('the list opens in the flow right after the row of the field that draws it', () => {
  const rowOf = (field) => field.closest('.row');
  completion.close();
  set('王');
  fire('input', { data: '王' });
  assert.deepEqual(listed(), ['王芳 <wang.fang@mail.test>', '王芳 <fang@work.test>']);
  assert.equal(popup.previousElementSibling, rowOf(input), 'after To');
  assert.equal(popup.nextElementSibling, rowOf(document.getElementById('cc')), 'before Cc, which moves down');
  completion.close();
  const { field, list } = newField('flow');
  typeIn(field, 'jo');
  assert.deepEqual(listed(), ['joann <joann@example.org>']);
  assert.equal(popup.previousElementSibling, rowOf(field), 'after the field typed in');
  list.close();
});
