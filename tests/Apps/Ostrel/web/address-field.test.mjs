// The completion list under an address field in a DOM (jsdom): text
// committed by an input method lists contacts as typed text does, whether
// the committing input event comes before compositionend, after it or not
// at all; the method's unfinished text lists nothing; a list that would
// offer only the address already typed, or any list for a whole address,
// stays closed; what is typed stays unless an option is chosen (Enter
// takes the first only of a partial entry, the arrows point at another);
// the list is placed under the field in its scrolled container from the
// first time it opens.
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

const ALREADY_TYPED = [
  // [contacts, typed, listed]
  [people.slice(0, 1), 'bob@example.org', []],
  [people.slice(0, 1), 'BOB@Example.org', []],
  [people.slice(0, 1), 'alice@mail.test, bob@example.org', []],
  [people.slice(0, 1), 'bob@example', ['bob <bob@example.org>']],
  [people, 'bob@example', ['bob <bob@example.org>', 'Bobby <bob@example.org.test>']],
  // A whole address opens no list, whatever longer ones start with it: the
  // list would stand over the next field.
  [people.slice(0, 1), 'bob@example.or', []],
  [people, 'bob@example.org', []],
  [people, 'Bob <bob@example.org>', []],
];

test('a list offering only the address already typed, or for a whole address, stays closed', () => {
  let known = [];
  const cc = document.getElementById('cc');
  const list = attachCompletion(cc, { contacts: () => known, popup });
  for (const [contacts, typed, expected] of ALREADY_TYPED) {
    list.close();
    known = contacts;
    cc.value = typed;
    cc.setSelectionRange(typed.length, typed.length);
    cc.dispatchEvent(new window.InputEvent('input', { bubbles: true, data: typed.slice(-1) }));
    assert.deepEqual(listed(), expected, typed);
  }
  list.close();
});

// Keys in the field after typing; what To holds then, and whether the
// list is open.
const KEYS = [
  // [typed, keys, To after them]
  ['fang@corp.example', ['Enter'], 'fang@corp.example'],
  ['ann@example.org', ['Enter'], 'ann@example.org'],
  ['ann@example.org', ['Tab'], 'ann@example.org'],
  ['bob@example.org', ['Enter'], 'bob@example.org'],
  ['jo', ['Enter'], 'joann <joann@example.org>, '],
  ['wang', ['Enter'], '王芳 <wang.fang@corp.example>, '],
  ['j', ['ArrowDown', 'ArrowDown', 'Enter'], 'joann <joann@example.org>, '],
  ['j', ['ArrowDown', 'Tab'], 'jimbob <jimbob@example.org>, '],
  ['j', ['ArrowUp', 'Enter'], 'joann <joann@example.org>, '],
  ['j', ['Tab'], 'j'],
  ['j', ['Escape', 'Enter'], 'j'],
];

test('what is typed stays unless an option is chosen; Enter takes the first of a partial entry', () => {
  const known = [
    { name: '王芳', email: 'wang.fang@corp.example' },
    { name: 'bob', email: 'bob@example.org', interactionCount: 3 },
    { name: 'jimbob', email: 'jimbob@example.org', interactionCount: 2 },
    { name: 'joann', email: 'joann@example.org', interactionCount: 1 },
  ];
  const cc = document.getElementById('cc');
  const list = attachCompletion(cc, { contacts: () => known, popup });
  for (const [typed, keys, expected] of KEYS) {
    list.close();
    cc.value = typed;
    cc.setSelectionRange(typed.length, typed.length);
    cc.dispatchEvent(new window.InputEvent('input', { bubbles: true, data: typed.slice(-1) }));
    for (const key of keys) cc.dispatchEvent(new window.KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
    assert.equal(cc.value, expected, `${typed} ${keys.join(' ')}`);
    assert.deepEqual(listed(), [], `${typed} ${keys.join(' ')}: the list closed`);
  }
  list.close();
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
