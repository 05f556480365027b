// The message list: one page of "em.queryMessages" after another as the
// user scrolls, rows with their flags, multi-select with the mouse and the
// keyboard, and the toolbar's actions on the selected rows.

import { $, clear, h } from '../core/dom.js';
import { decodeWords, shortDate } from '../core/format.js';
import { createPager } from './paging.js';
import { createSelection } from './selection.js';

export function viewQuery(view) {
  return {
    accountId: view.accountId || '',
    folderId: view.folderId || 'INBOX',
    tagId: view.tagId || '',
    contactEmail: view.contactEmail || '',
    searchKeyword: view.search || '',
    searchScope: view.scope || 'ALL',
    sortBy: view.sortBy || 'DATE_DESC',
    unreadOnly: !!view.unreadOnly,
    starredOnly: !!view.starredOnly,
    hasAttachmentOnly: !!view.hasAttachmentOnly,
    todoOnly: !!view.todoOnly,
    groupByThread: !!view.groupByThread,
  };
}

export function mountList(app) {
  const { store, client, t } = app;
  const pane = $('#list-pane');
  const list = $('#message-list');
  const empty = $('#list-empty');
  const pager = createPager();
  const selection = createSelection();
  const rowHeight = () => (list.firstElementChild ? list.firstElementChild.offsetHeight : 64);
  let openTimer = 0;

  function tagChips(tags) {
    const byId = new Map(((store.state.boot && store.state.boot.tags) || []).map((tag) => [tag.id, tag]));
    return String(tags || '')
      .split('|')
      .filter(Boolean)
      .map((id) => byId.get(id))
      .filter(Boolean)
      .map((tag) => h('span.chip', { style: `--chip:${tag.color || '#64748b'}` }, tag.name));
  }

  function row(m) {
    const who = store.state.view.folderId === 'SENT' || store.state.view.folderId === 'DRAFTS' ? decodeWords(m.toList) : m.fromName || m.fromAddr;
    const flags = [
      m.attachmentCount > 0 ? h('span.flag', { title: t('带附件'), 'aria-label': t('带附件') }, '📎') : null,
      m.isTodo ? h('span.flag', { title: t('待办'), 'aria-label': t('待办') }, m.todoCompleted ? '☑' : '☐') : null,
      m.stickyNote ? h('span.flag', { title: m.stickyNote }, '🗒') : null,
      m.hasCalendarInvite ? h('span.flag', { title: t('会议邀请') }, '📅') : null,
      m.threadCount > 1 ? h('span.thread-count', String(m.threadCount)) : null,
    ];
    const li = h(
      'li.msg',
      {
        id: `m-${m.id}`,
        role: 'option',
        'aria-selected': selection.has(m.id) ? 'true' : 'false',
        class: `msg${m.isRead ? '' : ' unread'}${selection.focus === m.id ? ' cursor' : ''}${selection.has(m.id) ? ' selected' : ''}${store.state.openId === m.id ? ' open' : ''}`,
        dataset: { id: m.id },
      },
      h(
        'button.star',
        { type: 'button', tabindex: -1, title: t('星标'), 'aria-label': t('星标'), 'aria-pressed': m.isStarred ? 'true' : 'false', dataset: { star: m.id } },
        m.isStarred ? '★' : '☆',
      ),
      h(
        'div.msg-main',
        h('div.msg-top', h('span.msg-from', who || t('(无发件人)')), flags, h('time.msg-date', shortDate(m.dateSec))),
        h('div.msg-subject', m.isPinned ? h('span.flag', '📌') : null, m.subject || t('(无主题)'), tagChips(m.tags)),
        h('div.msg-snippet', m.snippet || ''),
      ),
    );
    return li;
  }

  function render() {
    clear(list);
    for (const m of pager.items) list.append(row(m));
    empty.hidden = pager.items.length > 0 || pager.loading;
    $('#list-count').textContent = pager.total === 1 ? t('1 封') : t('{n} 封', { n: pager.total });
    list.setAttribute('aria-activedescendant', selection.focus ? `m-${selection.focus}` : '');
    updateToolbar();
  }

  function updateToolbar() {
    const n = selection.size;
    $('#list-selected').textContent = n > 1 ? t('已选 {n} 封', { n }) : '';
    const all = $('#select-all');
    // One row is the cursor's, not a choice.
    all.checked = n > 1 && n === pager.items.length;
    all.indeterminate = n > 1 && n < pager.items.length;
    const folder = store.state.view.folderId;
    $('#act-spam').hidden = folder === 'SPAM';
    $('#act-notspam').hidden = folder !== 'SPAM';
  }

  async function fetch(request) {
    if (!request) return;
    try {
      const answer = await client.call('em.queryMessages', { ...viewQuery(store.state.view), offset: request.offset, limit: request.limit });
      if (!pager.accept(request, answer)) return;
      selection.setOrder(pager.items.map((m) => m.id));
      if (selection.focus === null && pager.items.length) selection.select(pager.items[0].id);
      app.notifier.clearError(pane);
      render();
      store.emit('list', pager.items);
      maybeMore();
    } catch (error) {
      pager.fail(request);
      render();
      app.notifier.showError(pane, error);
    }
  }

  function maybeMore() {
    if (pager.hasMore && pager.nearEnd(list.scrollTop, list.clientHeight, list.scrollHeight, rowHeight())) fetch(pager.next());
  }

  // A new list (folder, search, filters); resolves when its first page is in.
  function reload() {
    pager.reset();
    selection.setOrder([]);
    list.scrollTop = 0;
    render();
    return fetch(pager.next());
  }

  // The same list again, after its messages changed.
  function refresh() {
    return fetch(pager.refresh());
  }

  function openSoon(id, delay) {
    clearTimeout(openTimer);
    if (id === null) return;
    openTimer = setTimeout(() => app.actions.openMessage(id), delay);
  }

  function showCursor() {
    render();
    const el = selection.focus && document.getElementById(`m-${selection.focus}`);
    if (el) el.scrollIntoView({ block: 'nearest' });
    maybeMore();
  }

  list.addEventListener('scroll', maybeMore);
  list.addEventListener('click', (e) => {
    const star = e.target.closest('[data-star]');
    const li = e.target.closest('li.msg');
    if (!li) return;
    const id = li.dataset.id;
    if (star) {
      const m = pager.items.find((x) => x.id === id);
      app.notifier.run(pane, () => app.batch.update(m && m.isStarred ? 'UNSTAR' : 'STAR', [id]));
      return;
    }
    if (e.shiftKey) selection.extendTo(id);
    else if (e.ctrlKey || e.metaKey) selection.toggle(id);
    else selection.select(id);
    list.focus();
    render();
    if (!e.shiftKey && !e.ctrlKey && !e.metaKey) app.actions.openMessage(id);
  });
  list.addEventListener('dblclick', (e) => {
    const li = e.target.closest('li.msg');
    if (li && store.state.view.folderId === 'DRAFTS') app.actions.editDraft(li.dataset.id);
  });

  $('#select-all').addEventListener('change', (e) => {
    if (e.target.checked) selection.selectAll();
    else selection.clear();
    render();
  });
  const act = (action, arg) => (e) => app.notifier.run(e.currentTarget, () => app.batch.update(action, api.chosen(), arg));
  $('#act-read').addEventListener('click', act('MARK_READ'));
  $('#act-unread').addEventListener('click', act('MARK_UNREAD'));
  $('#act-star').addEventListener('click', act('STAR'));
  $('#act-spam').addEventListener('click', act('MARK_SPAM'));
  $('#act-notspam').addEventListener('click', act('MARK_NOT_SPAM'));
  $('#act-delete').addEventListener('click', (e) => app.notifier.run(e.currentTarget, () => api.remove(false)));
  $('#act-move').addEventListener('click', (e) => app.notifier.run(e.currentTarget, () => app.batch.move(api.chosen())));
  $('#act-todo').addEventListener('click', (e) => app.notifier.run(e.currentTarget, () => app.batch.setTodo(api.chosen(), true)));
  $('#act-refresh').addEventListener('click', (e) => app.notifier.run(e.currentTarget, () => refresh()));

  for (const [id, key] of [
    ['filter-unread', 'unreadOnly'],
    ['filter-starred', 'starredOnly'],
    ['filter-attach', 'hasAttachmentOnly'],
    ['filter-thread', 'groupByThread'],
  ]) {
    $(`#${id}`).addEventListener('change', (e) => app.actions.openView({ ...store.state.view, [key]: e.target.checked }, { keep: true }));
  }
  $('#sort-by').addEventListener('change', (e) => app.actions.openView({ ...store.state.view, sortBy: e.target.value }, { keep: true }));

  const api = {
    reload,
    refresh,
    render,
    get items() {
      return pager.items;
    },
    get selection() {
      return selection;
    },
    // The rows an action applies to: the selection, else the cursor row.
    chosen() {
      const ids = selection.ids();
      return ids.length ? ids : selection.focus ? [selection.focus] : [];
    },
    find: (id) => pager.items.find((m) => m.id === id),
    move(delta, extend) {
      const id = selection.move(delta, { extend });
      showCursor();
      if (!extend) openSoon(id, 200);
    },
    moveTo(end) {
      const ids = pager.items.map((m) => m.id);
      if (!ids.length) return;
      selection.select(end === 'first' ? ids[0] : ids[ids.length - 1]);
      showCursor();
    },
    toggleSelect() {
      if (selection.focus) selection.toggle(selection.focus);
      render();
    },
    selectAll() {
      selection.selectAll();
      render();
    },
    openCursor() {
      if (selection.focus) app.actions.openMessage(selection.focus);
    },
    // Deletes the chosen rows (to the trash, or for good from the trash).
    async remove(forever) {
      const ids = api.chosen();
      if (!ids.length) return;
      const next = selection.afterRemoval();
      const inTrash = store.state.view.folderId === 'TRASH';
      const affected = forever || inTrash ? await app.batch.deleteForever(ids) : await app.batch.update('DELETE_TRASH', ids);
      if (affected && next) {
        selection.select(next);
        render();
      }
    },
    patch(id, changes) {
      pager.patch(id, changes);
      render();
    },
  };

  store.on('lang', render);
  return api;
}
