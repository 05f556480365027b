// Address completion in the composer: the piece under the caret, which
// contacts are offered and in what order (never one whose address merely
// contains what is typed), which typed pieces are whole addresses (a host
// needs no dot), and the field after a choice.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { applySuggestion, currentToken, mayBeWholeAddress, otherAddresses, suggest } from '../../../../Apps/Ostrel/web/js/mail/address-complete.js';

const contacts = [
  { name: '周明远', email: 'zhou.mingyuan@mail.brenlow.app', isVip: true, interactionCount: 4 },
  { name: 'Anna Zhou', email: 'anna@example.org', interactionCount: 9 },
  { name: 'Bob Builder', email: 'bob@zhou-works.test', interactionCount: 1 },
  { name: 'Zed', email: 'ZED@example.org', interactionCount: 0 },
  { name: 'No Mail', email: '' },
  { name: 'Dup', email: 'anna@example.org' },
];

test('the piece under the caret', () => {
  const cases = [
    ['', 0, ''],
    ['zh', 2, 'zh'],
    ['a@x.cn, zh', 10, 'zh'],
    ['a@x.cn,   zh', 12, 'zh'],
    ['a@x.cn; bo, c@y.cn', 10, 'bo'],
    ['a@x.cn, bo, c@y.cn', 3, 'a@x.cn'],
  ];
  for (const [value, caret, text] of cases) assert.equal(currentToken(value, caret).text, text, `${value}@${caret}`);
  assert.deepEqual(currentToken('a@x.cn,  bob', 12), { start: 9, end: 12, text: 'bob' });
});

test('prefix matches of an address or a name word come first, then VIPs, then the most written to', () => {
  assert.deepEqual(suggest('zh', contacts).map((s) => s.email), [
    'zhou.mingyuan@mail.brenlow.app', // address prefix, VIP
    'anna@example.org', // name word prefix
    'bob@zhou-works.test', // a word of the address
  ]);
  assert.deepEqual(suggest('ZE', contacts).map((s) => s.email), ['ZED@example.org'], 'case is ignored');
  assert.deepEqual(suggest('周', contacts).map((s) => s.name), ['周明远']);
  assert.deepEqual(suggest('   ', contacts), []);
  assert.deepEqual(suggest('nobody', contacts), []);
});

test('the address or the name typed whole comes before longer ones that start with it', () => {
  const bobs = [
    { name: 'Bob Test', email: 'bob@example.org.test', isVip: true, interactionCount: 50 },
    { name: 'Bob', email: 'Bob@Example.org', interactionCount: 1 },
  ];
  assert.deepEqual(suggest('bob@example.org', bobs).map((s) => s.email), ['Bob@Example.org', 'bob@example.org.test']);
  const anns = [
    { name: 'Anna', email: 'anna@y.test', isVip: true, interactionCount: 40 },
    { name: 'Joann', email: 'ann.j@z.test', isVip: true },
    { name: ' Ann ', email: 'ann@x.test' },
  ];
  for (const typed of ['Ann', 'aNN']) assert.deepEqual(suggest(typed, anns).map((s) => s.email), ['ann@x.test', 'anna@y.test', 'ann.j@z.test'], typed);
});

// The contacts of a user who writes to new people at the same domains.
const people = [
  { name: '王芳', email: 'wang.fang@corp.example' },
  { name: 'bob', email: 'bob@example.org', interactionCount: 3 },
  { name: 'jimbob', email: 'jimbob@example.org', interactionCount: 2 },
  { name: 'joann', email: 'joann@example.org', interactionCount: 1 },
];

test('a contact matches from the start of its address, its name or one of their words, never inside a word', () => {
  const cases = [
    // typed, offered
    ['fang@corp.example', []],
    ['ann@example.org', []],
    ['ann', []],
    ['bob', ['bob@example.org']],
    ['bob@example.org', ['bob@example.org']],
    ['jo', ['joann@example.org']],
    ['j', ['jimbob@example.org', 'joann@example.org']],
    ['wang', ['wang.fang@corp.example']],
    ['wang.f', ['wang.fang@corp.example']],
    ['fang', ['wang.fang@corp.example']],
    ['corp', ['wang.fang@corp.example']],
    ['example', ['bob@example.org', 'jimbob@example.org', 'joann@example.org', 'wang.fang@corp.example']],
    ['fang@', []],
    // A name written without spaces matches from any of its characters.
    ['王', ['wang.fang@corp.example']],
    ['芳', ['wang.fang@corp.example']],
  ];
  for (const [typed, offered] of cases) assert.deepEqual(suggest(typed, people).map((s) => s.email), offered, typed);
});

test('a piece may be a whole address once a host follows its at sign, dotted or not, with or without a name', () => {
  const cases = [
    ['fang@corp.example', true],
    ['BOB@Example.ORG', true],
    ['王芳 <wang.fang@corp.example>', true],
    ['"Li, Wei" <li@y.cn>', true],
    // A host without a dot is a host, and any host typed may be all of it.
    ['root@localhost', true],
    ['bob@example', true],
    ['bob@ex', true],
    ['bob@example.', true],
    ['bob@', false],
    ['@example.org', false],
    ['jo', false],
    ['王芳', false],
    ['王芳 <wang.fang@corp', false],
    ['a b@c.d', false],
    ['', false],
  ];
  for (const [typed, whole] of cases) assert.equal(mayBeWholeAddress(typed), whole, typed);
});

test('addresses already in the field, duplicates and contacts without an address are not offered', () => {
  const offered = suggest('a', contacts, { exclude: ['ANNA@example.org'] }).map((s) => s.email);
  assert.ok(!offered.includes('anna@example.org'));
  assert.equal(new Set(suggest('e', contacts).map((s) => s.email)).size, suggest('e', contacts).length);
  assert.ok(suggest('no', contacts).every((s) => s.email));
  assert.equal(suggest('e', contacts, { limit: 2 }).length, 2);
});

test('a choice replaces the piece under the caret and leaves the others', () => {
  const anna = { name: 'Anna Zhou', email: 'anna@example.org' };
  assert.deepEqual(applySuggestion('an', 2, anna), { value: 'Anna Zhou <anna@example.org>, ', caret: 30 });
  const mid = applySuggestion('a@x.cn, an, c@y.cn', 10, anna);
  assert.equal(mid.value, 'a@x.cn, Anna Zhou <anna@example.org>, c@y.cn');
  assert.equal(mid.caret, 'a@x.cn, Anna Zhou <anna@example.org>, '.length);
  const quoted = applySuggestion('li', 2, { name: 'Li, Wei', email: 'li@x.cn' });
  assert.equal(quoted.value, '"Li, Wei" <li@x.cn>, ');
});

test('the other addresses of the field', () => {
  assert.deepEqual(otherAddresses('A <a@x.cn>, bo, C@Y.cn', 13), ['a@x.cn', 'c@y.cn']);
});
