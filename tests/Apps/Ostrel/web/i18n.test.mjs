// Texts: the native bundle first, the page's lexicon for what it lacks,
// and every Chinese text of the page has an English one.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { createI18n } from '../../../../Apps/Ostrel/web/js/core/i18n.js';
import { LEXICON_EN } from '../../../../Apps/Ostrel/web/js/core/lexicon-en.js';
import { errorText } from '../../../../Apps/Ostrel/web/js/core/notify.js';
import { NATIVE_EN } from '../../../../Apps/Ostrel/web/js/core/native-texts.js';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../../..');
const web = path.join(root, 'Apps/Ostrel/web');

test('Chinese passes unchanged; English takes the bundle, then the lexicon, then the text', () => {
  const i18n = createI18n({ 收件箱: 'Inbox (page)', 只在页面: 'Page only', '{n} 封': '{n} messages' });
  assert.equal(i18n.t('收件箱'), '收件箱');
  assert.equal(i18n.t('{n} 封', { n: 3 }), '3 封');
  let changes = 0;
  i18n.onChange(() => changes++);
  i18n.setBundle({ lang: 'en', eff: 'en', dict: { 收件箱: 'Inbox' } });
  assert.equal(changes, 1);
  assert.equal(i18n.english(), true);
  assert.equal(i18n.lang(), 'en');
  assert.equal(i18n.t('收件箱'), 'Inbox', 'the bundle wins');
  assert.equal(i18n.t('只在页面'), 'Page only');
  assert.equal(i18n.t('无人翻译'), '无人翻译');
  assert.equal(i18n.t('{n} 封', { n: 3, m: 1 }), '3 messages');
  assert.equal(i18n.t('{x} 封', {}), '{x} 封', 'an unknown place stays');
  i18n.setBundle({ lang: 'auto', eff: 'zh', dict: {} });
  assert.equal(i18n.t('收件箱'), '收件箱');
  i18n.setBundle(null);
  assert.equal(i18n.english(), false);
});

test('a native error is shown translated, without the code meant for the program; a file name after ": " stays', () => {
  const i18n = createI18n();
  i18n.setBundle({ lang: 'en', eff: 'en', dict: {} });
  assert.equal(errorText({ message: '文件对话框正忙', code: 'EBUSY' }, i18n.t), 'A file dialog is already open');
  assert.equal(errorText({ message: '无法读取附件文件: 报告.pdf', code: 'EPERM' }, i18n.t), 'An attachment cannot be read: 报告.pdf');
  assert.equal(errorText({ message: '邀请无法答复', code: 'EINVITE' }, (text) => text), '邀请无法答复');
  assert.equal(errorText({ message: 'EBADEDGE', code: 'EBADEDGE' }, i18n.t), 'EBADEDGE');
  assert.equal(errorText(null, i18n.t), '');
});

function files(dir, pattern) {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const p = path.join(dir, e.name);
    return e.isDirectory() ? files(p, pattern) : pattern.test(e.name) ? [p] : [];
  });
}

// The keys the native side's bundle carries (its dictionary's source).
function nativeKeys() {
  const table = fs.readFileSync(path.join(root, 'Apps/Ostrel/core/i18n/EMI18nTable.cpp'), 'utf8');
  return new Set([...table.matchAll(/^\s*\{"((?:[^"\\]|\\.)*)",/gm)].map((m) => m[1]));
}

test('every Chinese text of the page has an English text', () => {
  const han = /[\u3400-\u9fff]/;
  const known = new Set([...Object.keys(LEXICON_EN), ...Object.keys(NATIVE_EN), ...nativeKeys()]);
  const missing = [];
  for (const file of files(path.join(web, 'js'), /\.js$/)) {
    if (file.endsWith('lexicon-en.js') || file.endsWith('native-texts.js')) continue;
    const source = fs.readFileSync(file, 'utf8').replace(/^\s*\/\/.*$/gm, '');
    for (const m of source.matchAll(/'((?:[^'\\\n]|\\.)*)'/g)) if (han.test(m[1]) && !known.has(m[1])) missing.push(`${path.basename(file)}: ${m[1]}`);
    // Template literals hold no Chinese of their own (only in t('...') calls).
    const templates = source.split('`').filter((part, i) => i % 2 === 1);
    for (const part of templates) assert.ok(!han.test(part.replace(/'(?:[^'\\\n]|\\.)*'/g, "''")), `${file}: ${part}`);
  }
  const html = fs.readFileSync(path.join(web, 'index.html'), 'utf8');
  for (const m of html.matchAll(/data-i18n(?:-[a-z]+)?="([^"]+)"/g)) if (!known.has(m[1])) missing.push(`index.html: ${m[1]}`);
  assert.deepEqual(missing, []);
  assert.ok(nativeKeys().has('收件箱'));
});
