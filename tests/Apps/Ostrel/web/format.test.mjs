// Address lists, encoded words and sizes as the page shows them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { decodeWords, emailsOf, formatAddress, parseAddress, size, splitAddresses } from '../../../../Apps/Ostrel/web/js/core/format.js';

test('address lists split outside quotes and angle brackets', () => {
  const cases = [
    ['', []],
    ['a@x.cn', ['a@x.cn']],
    ['a@x.cn, b@x.cn;c@x.cn', ['a@x.cn', 'b@x.cn', 'c@x.cn']],
    ['"Li, Wei" <li@x.cn>, ,Z <z@x.cn>,', ['"Li, Wei" <li@x.cn>', 'Z <z@x.cn>']],
    ['odd <a,b@x.cn>', ['odd <a,b@x.cn>']],
  ];
  for (const [text, list] of cases) assert.deepEqual(splitAddresses(text), list, text);
  assert.deepEqual(parseAddress('"Li, Wei" <li@x.cn>'), { name: 'Li, Wei', email: 'li@x.cn' });
  assert.deepEqual(parseAddress(' plain@x.cn '), { name: '', email: 'plain@x.cn' });
  assert.deepEqual(emailsOf('A <A@X.cn>, b@x.cn'), ['a@x.cn', 'b@x.cn']);
  assert.equal(formatAddress('', 'a@x.cn'), 'a@x.cn');
  assert.equal(formatAddress('a@x.cn', 'a@x.cn'), 'a@x.cn');
  assert.equal(formatAddress('A "B"; C', 'a@x.cn'), '"A B; C" <a@x.cn>');
});

test('encoded words are decoded for display; broken ones stay as written', () => {
  const cases = [
    ['=?UTF-8?B?5qKB5pmT?= <liang@x.cn>', '梁晓 <liang@x.cn>'],
    ['=?utf-8?q?caf=C3=A9_au_lait?=', 'café au lait'],
    ['=?UTF-8?B?5p6X?= =?UTF-8?B?5r6I?=', '林澈'],
    ['=?GB2312?B?1tDOxA==?=', '中文'],
    ['=?UTF-8?B?/w==?=', '=?UTF-8?B?/w==?='],
    ['=?x-unknown?B?YQ==?=', '=?x-unknown?B?YQ==?='],
    ['plain text', 'plain text'],
  ];
  for (const [text, shown] of cases) assert.equal(decodeWords(text), shown, text);
});

test('sizes', () => {
  const cases = [
    [0, '0 B'],
    [1023, '1023 B'],
    [1536, '1.5 KB'],
    [20480, '20 KB'],
    [5 * 1024 * 1024, '5.0 MB'],
  ];
  for (const [bytes, text] of cases) assert.equal(size(bytes), text);
});
