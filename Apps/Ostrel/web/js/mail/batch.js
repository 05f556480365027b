// Actions on chosen messages: "em.batchUpdate" with the ids joined by "|",
// and the to-do flag ("em.updateTodo"), one message at a time. The store
// answers with a fresh bootstrap; the list is asked again. A change the
// mail server then refused stands here only: that is an error where the
// user acted, naming each message and the server's words.

import { confirmDialog, openDialog } from '../shell/dialog.js';
import { folderLabel } from '../shell/sidebar.js';
import { h } from '../core/dom.js';

export function createBatch(app) {
  const { client, t } = app;

  async function update(action, ids, argValue = '') {
    if (!ids.length) return 0;
    const answer = await client.call('em.batchUpdate', { ids: ids.join('|'), action, argValue });
    app.actions.setBoot(answer.bootstrap);
    app.actions.messagesChanged(ids, action);
    if (answer.remoteFailed > 0) throw new Error(refusedText(answer.remoteErrors || []));
    return answer.affected;
  }

  function refusedText(errors) {
    const each = errors.map((e) => `“${e.subject || t('(无主题)')}”: ${t(e.error)}`);
    return `${t('服务器未执行这些操作，服务器上的邮件与本地已不一致')}: ${each.join('; ')}`;
  }

  async function setTodo(ids, on) {
    let boot = null;
    for (const id of ids) boot = (await client.call('em.updateTodo', { id, isTodo: on, completed: false })).bootstrap;
    if (boot) app.actions.setBoot(boot);
    app.actions.messagesChanged(ids, on ? 'TODO' : 'UNTODO');
  }

  async function deleteForever(ids) {
    if (!ids.length) return 0;
    const ok = await confirmDialog({
      t,
      title: t('彻底删除'),
      text: t('彻底删除选中的 {n} 封邮件？此操作无法撤销。', { n: ids.length }),
      danger: true,
      confirmLabel: t('彻底删除'),
    });
    return ok ? update('DELETE_PERMANENT', ids) : 0;
  }

  // Picks a folder in a dialog; resolves its id or '' when cancelled.
  function pickFolder(title) {
    return new Promise((resolve) => {
      let chosen = '';
      const folders = (app.store.state.boot && app.store.state.boot.folders) || [];
      const list = h(
        'ul.pick-list',
        { role: 'listbox' },
        folders.map((f) =>
          h(
            'li',
            h('button.pick', { type: 'button', dataset: { folder: f.id }, onclick: () => ((chosen = f.id), api.close()) }, folderLabel(f, app.i18n)),
          ),
        ),
      );
      const api = openDialog({ t, title, body: list, buttons: [{ label: t('取消'), onclick: () => api.close() }], onClose: () => resolve(chosen) });
    });
  }

  async function move(ids) {
    if (!ids.length) return 0;
    const folder = await pickFolder(t('移动到'));
    return folder ? update('MOVE_FOLDER', ids, folder) : 0;
  }

  return { update, setTodo, deleteForever, move, pickFolder };
}
