// The message list: one page of "em.queryMessages" after another as the
// user scrolls, rows with their flags, multi-select with the mouse and the
// keyboard, and the toolbar's actions on the selected rows. Rows are kept
// by message: a changed message redraws its own row's content, a moved
// cursor or selection only the classes of the rows it changed, so a row
// under the pointer stays the same element between two clicks.

import { $, h } from '../core/dom.js';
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
  // id -> {li, drawn: what its content was drawn from, state: its classes}
  const rows = new Map();
  let textsVersion = 0;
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

  // The row's content (the element itself stays).
  function fill(li, m) {
    const who = store.state.view.folderId === 'SENT' || store.state.view.folderId === 'DRAFTS' ? decodeWords(m.toList) : m.fromName || m.fromAddr;
    const flags = [
      m.attachmentCount > 0 ? h('span.flag', { title: t('带附件'), 'aria-label': t('带附件') }, '📎') : null,
      m.isTodo ? h('span.flag', { title: t('待办'), 'aria-label': t('待办') }, m.todoCompleted ? '☑' : '☐') : null,
      m.stickyNote ? h('span.flag', { title: m.stickyNote }, '🗒') : null,
      m.hasCalendarInvite ? h('span.flag', { title: t('会议邀请') }, '📅') : null,
      m.threadCount > 1 ? h('span.thread-count', String(m.threadCount)) : null,
    ];
    li.classList.toggle('unread', !m.isRead);
    li.replaceChildren(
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
  }

  // What every row's content is drawn from besides its message: the place
  // (Sent and Drafts show the recipients), the texts' language and the
  // tags' names and colours.
  let context = '';
  const drawnFrom = (m) => `${context}|${JSON.stringify(m)}`;

  function rowFor(m) {
    let entry = rows.get(m.id);
    if (!entry) {
      entry = { li: h('li.msg', { id: `m-${m.id}`, role: 'option', dataset: { id: m.id } }), drawn: '', state: '' };
      rows.set(m.id, entry);
    }
    const drawn = drawnFrom(m);
    if (entry.drawn !== drawn) {
      fill(entry.li, m);
      entry.drawn = drawn;
    }
    return entry.li;
  }

  // The rows in the pager's order: kept rows move, gone rows leave.
  function drawRows() {
    context = `${textsVersion}|${store.state.view.folderId}|${JSON.stringify((store.state.boot && store.state.boot.tags) || [])}`;
    let at = list.firstElementChild;
    for (const m of pager.items) {
      const li = rowFor(m);
      if (li === at) at = at.nextElementSibling;
      else list.insertBefore(li, at);
    }
    while (at) {
      const next = at.nextElementSibling;
      rows.delete(at.dataset.id);
      at.remove();
      at = next;
    }
  }

  // The cursor, the selection and the open message on the rows whose
  // share of them changed.
  function paint() {
    for (const [id, entry] of rows) {
      const cursor = selection.focus === id;
      const chosen = selection.has(id);
      const open = store.state.openId === id;
      const state = `${cursor}${chosen}${open}`;
      if (state === entry.state) continue;
      entry.state = state;
      entry.li.classList.toggle('cursor', cursor);
      entry.li.classList.toggle('selected', chosen);
      entry.li.classList.toggle('open', open);
      entry.li.setAttribute('aria-selected', chosen ? 'true' : 'false');
    }
    list.setAttribute('aria-activedescendant', selection.focus ? `m-${selection.focus}` : '');
    updateToolbar();
  }

  function render() {
    drawRows();
    paint();
    empty.hidden = pager.items.length > 0 || pager.loading;
    $('#list-count').textContent = pager.total === 1 ? t('1 封') : t('{n} 封', { n: pager.total });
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
    paint();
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
    paint();
    if (!e.shiftKey && !e.ctrlKey && !e.metaKey) app.actions.openMessage(id, { edit: true });
  });

  $('#select-all').addEventListener('change', (e) => {
    if (e.target.checked) selection.selectAll();
    else selection.clear();
    paint();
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
      paint();
    },
    selectAll() {
      selection.selectAll();
      paint();
    },
    openCursor() {
      if (selection.focus) app.actions.openMessage(selection.focus, { edit: true });
    },
    // Whether a listed message is a draft (opened to go on writing).
    isDraft(id) {
      const m = pager.items.find((x) => x.id === id);
      return !!m && (m.isDraft || m.folderId === 'DRAFTS');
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
        paint();
      }
    },
    // A message changed here before the list is asked again: its own row.
    patch(id, changes) {
      pager.patch(id, changes);
      const m = pager.items.find((x) => x.id === id);
      if (m && rows.has(id)) rowFor(m);
      paint();
    },
  };

  store.on('lang', () => {
    textsVersion++;
    render();
  });
  // The open message's row shows as open.
  api.paint = paint;
  return api;
}
