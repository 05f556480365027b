// Contacts: search and group filter ("em.contacts"), add, edit, delete
// ("em.saveContact", "em.deleteContact"), vCard import from a chosen file
// ("em.pickImportVcf") and export ("em.exportVCard"), and the mail
// exchanged with one contact.

import { clear, h } from '../core/dom.js';
import { formatAddress } from '../core/format.js';
import { logError } from '../core/notify.js';
import { formDialog, openDialog } from '../shell/dialog.js';
import { deleteButton, readRecord, recordForm } from './record-form.js';

const FIELDS = [
  { name: 'name', label: '姓名' },
  { name: 'email', label: '邮箱地址', type: 'email' },
  { name: 'company', label: '公司' },
  { name: 'department', label: '部门' },
  { name: 'title', label: '职位' },
  { name: 'phone', label: '电话' },
  { name: 'groupName', label: '分组' },
  { name: 'avatarColor', label: '颜色', type: 'color' },
  { name: 'isVip', label: '重要联系人', type: 'checkbox' },
  { name: 'isWhitelisted', label: '白名单', type: 'checkbox' },
  { name: 'isBlacklisted', label: '黑名单', type: 'checkbox' },
  { name: 'notes', label: '备注', type: 'textarea' },
];

export const contactList = (answer) => (Array.isArray(answer) ? answer : (answer && (answer.contacts || answer.items)) || []);

// The contacts for the address completion, as the store keeps them now: a
// sync adds the senders it brought, a send the people written to. After a
// send (quiet) a failure goes to the log only: the send went out and the
// status bar says so, and the completion keeps the contacts it had.
export function reloadContacts({ client, store, notifier }, { quiet = false } = {}) {
  return client.call('em.contacts', {}).then(
    (answer) => (store.state.contacts = contactList(answer)),
    (error) => (quiet ? logError(error) : notifier.showError(null, error)),
  );
}

// What an import did with every card it found in its file: imported,
// skipped (an address the book or an earlier card of the file has, none at
// all, a card never ended) and left out by a limit, with what the user can
// do about those.
export function importSummary(answer, t) {
  const { imported = 0, skipped = 0 } = answer;
  const waiting = Number(answer.leftOutImportLimit) || 0;
  const full = Number(answer.leftOutBookFull) || 0;
  if (!imported && !skipped && !waiting && !full) return t('文件中没有找到联系人卡片');
  const parts = [t('已导入 {n} 位联系人，跳过 {m} 位', { n: imported, m: skipped })];
  if (skipped) parts.push(t('跳过的联系人已在通讯录中、与文件中前面的联系人邮箱地址相同、没有邮箱地址或卡片不完整'));
  if (waiting) parts.push(t('另有 {n} 位未导入：每次最多导入 {limit} 位，再次导入同一文件即可导入后面的联系人', { n: waiting, limit: answer.importLimit }));
  if (full) parts.push(t('另有 {n} 位未导入：通讯录放不下（最多 {limit} 位联系人），请先删除不需要的联系人再导入', { n: full, limit: answer.bookLimit }));
  return parts.reduce((a, b) => t('{a}。{b}', { a, b }));
}

export function mountContacts(app) {
  const { client, t, store } = app;

  function edit(contact, done) {
    const form = recordForm(FIELDS, contact || { isWhitelisted: true, avatarColor: '#0ea5e9' }, t);
    formDialog({
      t,
      notifier: app.notifier,
      title: contact ? t('编辑联系人') : t('新建联系人'),
      body: form,
      save: async () => {
        const record = readRecord(form, FIELDS, { id: contact ? contact.id : '' });
        if (!record.email.trim()) throw new Error(t('邮箱地址不能为空'));
        store.state.contacts = contactList(await client.call('em.saveContact', record));
        done();
      },
    });
  }

  function open() {
    const search = h('input', { type: 'search', placeholder: t('搜索联系人'), 'aria-label': t('搜索联系人') });
    const table = h('div.record-list', { role: 'list' });
    // What the last import did, while the dialog is open.
    const note = h('p.import-note', { role: 'status', hidden: true });
    let timer = 0;
    async function load() {
      const answer = await client.call('em.contacts', { searchKeyword: search.value.trim(), groupFilter: '' });
      const list = contactList(answer);
      if (!search.value.trim()) store.state.contacts = list;
      clear(table);
      if (!list.length) table.append(h('p', t('没有联系人')));
      for (const c of list) {
        table.append(
          h(
            'div.record-row',
            { role: 'listitem', dataset: { contact: c.id } },
            h('span.swatch', { style: `background:${c.avatarColor || '#64748b'}` }),
            h('div.record-text', h('strong', c.name || c.email, c.isVip ? ' ★' : ''), h('span', [c.email, c.company, t(c.groupName)].filter(Boolean).join(' · '))),
            h('button', { type: 'button', onclick: () => (dialog.close(), app.actions.openView({ contactEmail: c.email })) }, t('往来邮件')),
            h('button', { type: 'button', onclick: () => app.actions.compose({ to: formatAddress(c.name, c.email) }) }, t('写邮件')),
            h('button', { type: 'button', onclick: () => edit(c, refresh) }, t('编辑')),
            deleteButton(app, t('删除联系人'), t('删除联系人 {name}？', { name: c.name || c.email }), async () => {
              store.state.contacts = contactList(await client.call('em.deleteContact', { id: c.id }));
              refresh();
            }),
          ),
        );
      }
    }
    const refresh = () => app.notifier.run(table, load);
    search.addEventListener('input', () => {
      clearTimeout(timer);
      timer = setTimeout(refresh, 200);
    });
    const dialog = openDialog({
      t,
      title: t('通讯录'),
      wide: true,
      body: h('div', h('div.record-tools', search), note, table),
      buttons: [
        {
          label: t('导入 vCard'),
          onclick: (e) =>
            app.notifier.run(e.currentTarget, async () => {
              note.hidden = true;
              const answer = await client.call('em.pickImportVcf');
              if (answer.cancelled) return;
              const summary = importSummary(answer, t);
              note.textContent = summary;
              note.hidden = false;
              app.notifier.info(summary);
              await load();
            }),
        },
        {
          label: t('导出 vCard'),
          onclick: (e) =>
            app.notifier.run(e.currentTarget, async () => {
              const answer = await client.call('em.exportVCard');
              app.actions.savedFile(t('已导出 {n} 位联系人到 {path}', { n: answer.count, path: answer.path }), answer.path);
            }),
        },
        { label: t('新建联系人'), primary: true, onclick: () => edit(null, refresh) },
      ],
    });
    refresh();
  }

  return { open };
}
