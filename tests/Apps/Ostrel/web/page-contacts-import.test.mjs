// The contacts' vCard import in the whole page (jsdom) against a scripted
// native side: what the page says of the answer accounts for every card it
// counts (imported, skipped, left out by the per-import limit or by the
// full address book, with what to do), says so when the file held no card,
// and shows a refused file's reason in the contacts dialog, in Chinese and
// in English.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { fileURLToPath } from 'node:url';
import { scripted, startPage, until } from '../../../node/page-dom.mjs';

const web = fileURLToPath(new URL('../../../../Apps/Ostrel/web/', import.meta.url));

const FOLDERS = ['INBOX', 'SENT', 'DRAFTS', 'TRASH'].map((id, order) => ({ id, name: id, role: id.toLowerCase(), order }));
const LIMITS = { importLimit: 256, bookLimit: 10000 };
const NOT_TEXT = '无法导入：该 .vcf 文件不是文本（含有 NUL 字节）。如为 UTF-16 文件，请另存为 UTF-8 或带字节顺序标记 (BOM) 的 UTF-16 后再导入';

const native = scripted({
  // The next answer of "em.pickImportVcf", or an Error to reject it with.
  next: null,
  answer(method) {
    switch (method) {
      case 'em.bootstrap':
        return { accounts: [{ id: 'acc-1', email: 'alice@mail.test', displayName: 'Alice' }], folders: FOLDERS, tags: [], smartCounts: { totalMessages: 0 } };
      case 'em.queryMessages':
        return { items: [], totalMatched: 0, hasMore: false };
      case 'em.pickImportVcf':
        if (this.next instanceof Error) throw this.next;
        return this.next;
    }
  },
});

const app = await startPage(web, native);
const $ = (s) => document.querySelector(s);
const language = (lang) => app.i18n.setBundle({ lang, eff: lang, dict: {} });

// Opens the contacts, imports with `answer` as the native side's, and
// returns the dialog once the answer is taken.
async function importWith(answer) {
  for (const open of [...document.querySelectorAll('dialog[open]')].reverse()) open.querySelector('.dialog-close').click();
  app.actions.organiser('contacts');
  await until(() => $('dialog[open] .record-list'), 'the contacts');
  const dialog = $('dialog[open]');
  native.next = answer;
  const asked = native.calls.filter(([m]) => m === 'em.pickImportVcf').length;
  const button = [...dialog.querySelectorAll('.dialog-buttons button')].find((b) => /vCard/.test(b.textContent) && /导入|Import/.test(b.textContent));
  button.click();
  await until(() => native.calls.filter(([m]) => m === 'em.pickImportVcf').length > asked && !button.disabled, 'the import answered');
  return dialog;
}

const note = (dialog) => {
  const el = dialog.querySelector('.import-note');
  return el && !el.hidden ? el.textContent : '';
};

const ANSWERS = [
  {
    what: 'a 300-card file: 256 imported, 44 left for the next import',
    answer: { cancelled: false, ok: true, imported: 256, skipped: 0, leftOut: 44, leftOutImportLimit: 44, leftOutBookFull: 0, ...LIMITS, contacts: [] },
    zh: '已导入 256 位联系人，跳过 0 位。另有 44 位未导入：每次最多导入 256 位，再次导入同一文件即可导入后面的联系人',
    en: 'Imported 256 contacts, skipped 0. 44 more were not imported: one import takes at most 256; import the same file again for the next ones',
  },
  {
    what: '256 cards, then 44 of one address: 256 imported, 43 skipped, 1 left for the next import',
    answer: { cancelled: false, ok: true, imported: 256, skipped: 43, leftOut: 1, leftOutImportLimit: 1, leftOutBookFull: 0, ...LIMITS, contacts: [] },
    zh: '已导入 256 位联系人，跳过 43 位。跳过的联系人已在通讯录中、与文件中前面的联系人邮箱地址相同、没有邮箱地址或卡片不完整。另有 1 位未导入：每次最多导入 256 位，再次导入同一文件即可导入后面的联系人',
    en: 'Imported 256 contacts, skipped 43. The skipped ones are already in the address book, repeat an e-mail address met earlier in the file, have no e-mail address or are incomplete. 1 more was not imported: one import takes at most 256; import the same file again for the next ones',
  },
  {
    what: 'the address book filled up',
    answer: { cancelled: false, ok: true, imported: 10, skipped: 3, leftOut: 10, leftOutImportLimit: 0, leftOutBookFull: 10, ...LIMITS, contacts: [] },
    zh: '已导入 10 位联系人，跳过 3 位。跳过的联系人已在通讯录中、与文件中前面的联系人邮箱地址相同、没有邮箱地址或卡片不完整。另有 10 位未导入：通讯录放不下（最多 10000 位联系人），请先删除不需要的联系人再导入',
    en: 'Imported 10 contacts, skipped 3. The skipped ones are already in the address book, repeat an e-mail address met earlier in the file, have no e-mail address or are incomplete. 10 more were not imported: the address book has no room for them (it holds at most 10000 contacts); delete contacts you no longer need, then import the file again',
  },
  {
    what: 'room left for one card: 256 imported, one waits, the book has no room for the other 743',
    answer: { cancelled: false, ok: true, imported: 256, skipped: 0, leftOut: 744, leftOutImportLimit: 1, leftOutBookFull: 743, ...LIMITS, contacts: [] },
    zh: '已导入 256 位联系人，跳过 0 位。另有 1 位未导入：每次最多导入 256 位，再次导入同一文件即可导入后面的联系人。另有 743 位未导入：通讯录放不下（最多 10000 位联系人），请先删除不需要的联系人再导入',
    en: 'Imported 256 contacts, skipped 0. 1 more was not imported: one import takes at most 256; import the same file again for the next ones. 743 more were not imported: the address book has no room for them (it holds at most 10000 contacts); delete contacts you no longer need, then import the file again',
  },
  {
    what: 'one card left out of a full book',
    answer: { cancelled: false, ok: true, imported: 0, skipped: 1, leftOut: 1, leftOutImportLimit: 0, leftOutBookFull: 1, ...LIMITS, contacts: [] },
    zh: '已导入 0 位联系人，跳过 1 位。跳过的联系人已在通讯录中、与文件中前面的联系人邮箱地址相同、没有邮箱地址或卡片不完整。另有 1 位未导入：通讯录放不下（最多 10000 位联系人），请先删除不需要的联系人再导入',
    en: 'Imported 0 contacts, skipped 1. The skipped ones are already in the address book, repeat an e-mail address met earlier in the file, have no e-mail address or are incomplete. 1 more was not imported: the address book has no room for it (it holds at most 10000 contacts); delete contacts you no longer need, then import the file again',
  },
  {
    what: 'a file without any card',
    answer: { cancelled: false, ok: true, imported: 0, skipped: 0, leftOut: 0, leftOutImportLimit: 0, leftOutBookFull: 0, ...LIMITS, contacts: [] },
    zh: '文件中没有找到联系人卡片',
    en: 'No contact cards were found in the file',
  },
  {
    what: 'every card imported',
    answer: { cancelled: false, ok: true, imported: 2, skipped: 0, leftOut: 0, leftOutImportLimit: 0, leftOutBookFull: 0, ...LIMITS, contacts: [] },
    zh: '已导入 2 位联系人，跳过 0 位',
    en: 'Imported 2 contacts, skipped 0',
  },
];

for (const lang of ['zh', 'en']) {
  for (const c of ANSWERS) {
    test(`${c.what}, in ${lang}`, async () => {
      language(lang);
      const dialog = await importWith(c.answer);
      assert.equal(note(dialog), c[lang], 'the contacts dialog');
      assert.equal($('#status').textContent, c[lang], 'the status bar');
      assert.equal(dialog.querySelector('.error-slot').hidden, true, 'no error');
    });
  }

  test(`a file that is not text is refused in the contacts dialog, in ${lang}`, async () => {
    language(lang);
    const dialog = await importWith(Object.assign(new Error(NOT_TEXT), { code: 'EIMPORT' }));
    const slot = dialog.querySelector('.error-slot');
    assert.equal(slot.hidden, false);
    assert.equal(
      slot.textContent,
      lang === 'zh' ? NOT_TEXT : 'The .vcf file cannot be imported: it is not text (it holds NUL bytes). If it is a UTF-16 file, save it as UTF-8, or as UTF-16 with a byte-order mark (BOM), and import it again',
    );
    assert.equal(note(dialog), '', 'no count of an import that did not happen');
  });
}

test('a later import replaces what the dialog said of the one before, and a cancelled one says nothing', async () => {
  language('zh');
  const dialog = await importWith(ANSWERS[0].answer);
  assert.equal(note(dialog), ANSWERS[0].zh);
  native.next = { cancelled: true };
  const asked = native.calls.filter(([m]) => m === 'em.pickImportVcf').length;
  const button = [...dialog.querySelectorAll('.dialog-buttons button')].find((b) => b.textContent === '导入 vCard');
  button.click();
  await until(() => native.calls.filter(([m]) => m === 'em.pickImportVcf').length > asked && !button.disabled, 'the cancel answered');
  assert.equal(note(dialog), '');
});
