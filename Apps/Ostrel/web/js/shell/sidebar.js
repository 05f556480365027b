// The folder pane: accounts with their inbox counts, the folders, the
// smart views and the tags, each with its unread count; new and deleted
// folders and tags ("em.createFolder", "em.deleteFolder", "em.saveTag",
// "em.deleteTag"); the organiser's entries.

import { $, clear, h } from '../core/dom.js';
import { confirmDialog, formDialog, openDialog } from './dialog.js';

// Views the store computes; starred and to-do come as folders.
const SMART = [
  ['UNREAD', '未读邮件', 'unread'],
  ['WITH_ATTACH', '带附件', 'withAttach'],
  ['VIP', '重要联系人', 'vip'],
  ['TODAY', '今天', ''],
  ['ALL_MAIL', '全部邮件', 'totalMessages'],
];

export function folderLabel(folder, i18n) {
  if (i18n.english() && folder.nameEn) return folder.nameEn;
  return i18n.t(folder.name || folder.id);
}

// The folders the store makes itself; only the user's own can go.
export function isSystemFolder(folder) {
  return folder.role !== 'custom';
}

export function mountSidebar(app) {
  const { store, i18n, t } = app;
  const root = $('#sidebar');

  function item({ label, count, active, onclick, color, extra, title, id }) {
    const button = h(
      'button.nav-item',
      { type: 'button', onclick, title: title || label, 'aria-current': active ? 'true' : undefined, dataset: { nav: id } },
      color ? h('span.swatch', { style: `background:${color}` }) : null,
      h('span.nav-label', label),
      count ? h('span.count', { 'aria-label': t('{n} 封未读', { n: count }) }, String(count)) : null,
    );
    return h('li.nav-row', button, extra || null);
  }

  function section(title, rows, addAction) {
    const head = h('div.nav-head', h('span', title));
    if (addAction) head.append(h('button.icon.small', { type: 'button', title: addAction.label, 'aria-label': addAction.label, onclick: addAction.onclick }, '+'));
    return h('div.nav-section', head, h('ul.nav-list', { role: 'list' }, rows));
  }

  function render() {
    const boot = store.state.boot;
    const view = store.state.view;
    clear(root);
    if (!boot) return;
    const accounts = boot.accounts || [];
    const counts = boot.smartCounts || {};
    const placeActive = (folderId, accountId = view.accountId) =>
      !view.tagId && !view.contactEmail && view.folderId === folderId && view.accountId === accountId;

    root.append(h('button.primary.compose-button', { type: 'button', onclick: () => app.actions.compose(), title: 'C / Ctrl+N' }, t('写邮件')));

    const accountRows = [
      item({
        id: 'unified',
        label: t('聚合收件箱'),
        count: accounts.reduce((n, a) => n + (a.inboxUnread || 0), 0),
        active: placeActive('INBOX', '') || placeActive('UNIFIED_INBOX', ''),
        onclick: () => app.actions.openView({ accountId: '', folderId: 'INBOX' }),
      }),
      ...accounts.map((a) =>
        item({
          id: `account:${a.id}`,
          label: a.displayName || a.email,
          title: `${a.email}${a.lastStatus ? ` — ${t(a.lastStatus)}` : ''}`,
          color: a.avatarColor || '#64748b',
          count: a.inboxUnread,
          active: placeActive('INBOX', a.id),
          onclick: () => app.actions.openView({ accountId: a.id, folderId: 'INBOX' }),
        }),
      ),
    ];
    root.append(section(t('邮箱账号'), accountRows, { label: t('添加账号'), onclick: () => app.actions.accounts({ add: true }) }));

    const folderRows = (boot.folders || []).map((f) =>
      item({
        id: `folder:${f.id}`,
        label: folderLabel(f, i18n),
        color: f.color || null,
        count: f.id === 'SENT' || f.id === 'DRAFTS' || f.id === 'TRASH' ? 0 : f.unreadCount,
        active: placeActive(f.id),
        onclick: () => app.actions.openView({ folderId: f.id }),
        extra: isSystemFolder(f)
          ? null
          : h('button.icon.small.row-remove', { type: 'button', title: t('删除文件夹'), 'aria-label': t('删除文件夹'), onclick: () => removeFolder(f) }, '×'),
      }),
    );
    root.append(section(t('文件夹'), folderRows, { label: t('新建文件夹'), onclick: newFolder }));

    const smartRows = SMART.map(([id, label, key]) =>
      item({ id: `smart:${id}`, label: t(label), count: key && key !== 'totalMessages' ? counts[key] : 0, active: placeActive(id), onclick: () => app.actions.openView({ folderId: id }) }),
    );
    root.append(section(t('智能视图'), smartRows));

    const tagRows = (boot.tags || []).map((tag) =>
      item({
        id: `tag:${tag.id}`,
        label: tag.name,
        color: tag.color,
        active: view.tagId === tag.id,
        onclick: () => app.actions.openView({ tagId: tag.id }),
        extra: h(
          'span.row-tools',
          h('button.icon.small', { type: 'button', title: t('编辑标签'), 'aria-label': t('编辑标签'), onclick: () => editTag(tag) }, '✎'),
          h('button.icon.small.row-remove', { type: 'button', title: t('删除标签'), 'aria-label': t('删除标签'), onclick: () => removeTag(tag) }, '×'),
        ),
      }),
    );
    root.append(section(t('标签'), tagRows, { label: t('新建标签'), onclick: () => editTag(null) }));

    const tools = [
      ['contacts', '通讯录'],
      ['calendar', '日历日程'],
      ['rules', '收发规则'],
      ['signatures', '签名与模板'],
      ['diagnostics', '协议诊断'],
    ].map(([id, label]) => item({ id: `tool:${id}`, label: t(label), onclick: () => app.actions.organiser(id) }));
    tools.push(item({ id: 'tool:import', label: t('导入 EML'), onclick: () => app.notifier.run(root, () => app.actions.importEml()) }));
    root.append(section(t('工具'), tools));
  }

  function newFolder() {
    const name = h('input', { name: 'name', required: true, autocomplete: 'off' });
    const color = h('input', { name: 'color', type: 'color', value: '#2563eb' });
    formDialog({
      t,
      notifier: app.notifier,
      title: t('新建文件夹'),
      body: h('div.form-grid', h('label', t('名称'), name), h('label', t('颜色'), color)),
      saveLabel: t('创建'),
      save: async () => {
        if (!name.value.trim()) throw new Error(t('名称不能为空'));
        const answer = await app.client.call('em.createFolder', { name: name.value.trim(), color: color.value });
        app.actions.setBoot(answer.bootstrap);
        if (answer.folderId) app.actions.openView({ folderId: answer.folderId });
      },
    });
  }

  async function removeFolder(folder) {
    const ok = await confirmDialog({ t, title: t('删除文件夹'), text: t('删除文件夹“{name}”？', { name: folderLabel(folder, i18n) }), danger: true, confirmLabel: t('删除') });
    if (!ok) return;
    await app.notifier.run(root, async () => {
      const answer = await app.client.call('em.deleteFolder', { id: folder.id });
      if (store.state.view.folderId === folder.id) app.actions.openView({ folderId: 'INBOX' });
      app.actions.setBoot(answer.bootstrap);
    });
  }

  function editTag(tag) {
    const name = h('input', { name: 'name', value: tag ? tag.name : '', autocomplete: 'off' });
    const color = h('input', { name: 'color', type: 'color', value: (tag && tag.color) || '#f59e0b' });
    const dialog = openDialog({
      t,
      title: tag ? t('编辑标签') : t('新建标签'),
      body: h('div.form-grid', h('label', t('名称'), name), h('label', t('颜色'), color)),
      buttons: [
        { label: t('取消'), onclick: () => dialog.close() },
        {
          label: t('保存'),
          primary: true,
          onclick: (e) =>
            app.notifier.run(e.currentTarget, async () => {
              if (!name.value.trim()) throw new Error(t('名称不能为空'));
              const answer = await app.client.call('em.saveTag', { id: tag ? tag.id : '', name: name.value.trim(), color: color.value });
              app.actions.setBoot(answer.bootstrap);
              dialog.close();
            }),
        },
      ],
    });
  }

  async function removeTag(tag) {
    const ok = await confirmDialog({ t, title: t('删除标签'), text: t('删除标签“{name}”？', { name: tag.name }), danger: true, confirmLabel: t('删除') });
    if (!ok) return;
    await app.notifier.run(root, async () => {
      const answer = await app.client.call('em.deleteTag', { id: tag.id });
      if (store.state.view.tagId === tag.id) app.actions.openView({ folderId: 'INBOX' });
      app.actions.setBoot(answer.bootstrap);
    });
  }

  store.on('boot', render);
  store.on('view', render);
  i18n.onChange(render);
  return { render };
}
