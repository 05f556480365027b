// The completion list under an address field in a DOM (jsdom): text
// committed by an input method lists contacts as typed text does, whether
// the committing input event comes before compositionend, after it or not
// at all; the method's unfinished text lists nothing.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';

const { JSDOM } = createRequire(new URL('../../../node/', import.meta.url))('jsdom');
const { window } = new JSDOM('<input id="to"><ul id="c-suggest" hidden></ul>', { pretendToBeVisual: true });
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
