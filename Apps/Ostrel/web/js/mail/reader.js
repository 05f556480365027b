// The reading pane: "em.messageDetail" (which marks the message read)
// shown as headers, banners (spam, blocked images, read receipt,
// invitation), attachments, the body in a sandboxed frame without
// scripts, the thread, the note and to-do, and a quick reply. A change of
// flags updates the shown message in place; what the user typed in its
// fields survives any redraw of the same message, and so does a quick reply
// on its way: its box is drawn busy, and its answer goes to the box shown;
// a refused one waits in its box with the reason.

import { $, clear, h } from '../core/dom.js';
import { decodeWords, longDate, size } from '../core/format.js';
import { CommandError } from '../core/bridge.js';
import { errorText } from '../core/notify.js';
import { frameDocument, linkAction, textDocument } from './reader-frame.js';
import { mountAttachments } from './attachments.js';
import { sentNotice } from './compose-model.js';
import { mountInvite } from './invite.js';
import { openDialog } from '../shell/dialog.js';

export function mountReader(app) {
  const { store, client, t } = app;
  const pane = $('#reader');
  const imagesAllowed = new Set();
  let plain = false;
  let openSeq = 0;

  function overview() {
    const boot = store.state.boot || {};
    const counts = boot.smartCounts || {};
    const accounts = boot.accounts || [];
    clear(pane);
    pane.append(
      h('div.error-slot', { role: 'alert', hidden: true }),
      h(
        'div.overview',
        h('div.overview-mark', { 'aria-hidden': 'true' }, '✉'),
        h('h2', t('霁屿邮件')),
        h('p.tagline', t('全功能跨平台桌面邮件客户端')),
        h(
          'ul.overview-figures',
          h('li', h('strong', String(counts.unread || 0)), t('未读邮件')),
          h('li', h('strong', String(counts.totalMessages || 0)), t('全部邮件')),
          h('li', h('strong', String(accounts.length)), t('邮箱账号')),
          h('li', h('strong', String(counts.todo || 0)), t('待办邮件')),
        ),
        accounts.length
          ? h('p.hint', t('选择一封邮件阅读；按 ? 查看快捷键。'))
          : h('button.primary', { type: 'button', onclick: () => app.actions.accounts({ add: true }) }, t('添加账号')),
      ),
    );
  }

  function field(label, value) {
    return value ? h('div.head-field', h('span.head-label', label), h('span.head-value', value)) : null;
  }

  // The labels of the buttons that follow the message's flags.
  const starLabel = (m) => (m.isStarred ? t('取消星标') : t('星标'));
  const todoLabel = (m) => (m.isTodo ? t('取消待办') : t('设为待办'));

  function toolbar(m) {
    const b = (id, label, onclick, title) => h('button', { type: 'button', dataset: { action: id }, onclick, title: title || label }, label);
    const { onClick } = app.notifier;
    return h(
      'div.reader-tools',
      { role: 'toolbar', 'aria-label': t('邮件操作') },
      b('reply', t('回复'), () => app.actions.reply(m, false), 'R'),
      b('replyAll', t('全部回复'), () => app.actions.reply(m, true), 'A'),
      b('forward', t('转发'), () => app.actions.forward(m), 'F'),
      h('span.sep'),
      b('star', starLabel(m), onClick(() => app.batch.update(m.isStarred ? 'UNSTAR' : 'STAR', [m.id])), 'S'),
      b('unread', t('标为未读'), onClick(() => app.batch.update('MARK_UNREAD', [m.id])), 'Shift+U'),
      b('todo', todoLabel(m), onClick(() => app.batch.setTodo([m.id], !m.isTodo)), 'T'),
      b('move', t('移动到'), onClick(() => app.batch.move([m.id])), 'V'),
      b('spam', m.folderId === 'SPAM' ? t('不是垃圾邮件') : t('垃圾邮件'), onClick(() => app.batch.update(m.folderId === 'SPAM' ? 'MARK_NOT_SPAM' : 'MARK_SPAM', [m.id])), '!'),
      b('delete', t('删除'), onClick(() => app.actions.deleteOpen(false)), 'Delete'),
      h('span.sep'),
      b('source', t('查看源码'), onClick(() => showSource(m)), 'Ctrl+U'),
      b('export', t('导出 EML'), onClick(() => exportEml(m)), 'Ctrl+E'),
    );
  }

  // The request is offered on mail the user got, never on what they wrote
  // (a draft, a sent copy wherever it was moved): that request is their own.
  // Whether the sender is the user the store tells, as it compares addresses.
  function receiptAsked(m) {
    return m.requestReadReceipt && !m.readReceiptSent && !m.isDraft && m.folderId !== 'SENT' && !m.fromSelf;
  }

  function banners(m) {
    const out = [];
    if (m.spamScore >= 50 && m.folderId !== 'SPAM')
      out.push(h('div.banner.warn', t('这封邮件可能是垃圾邮件'), m.spamReason ? `：${m.spamReason}` : ''));
    if (m.blockedExternalImages > 0 && !imagesAllowed.has(m.id)) {
      out.push(
        h(
          'div.banner',
          t('已阻止 {n} 张远程图片，以保护隐私。', { n: m.blockedExternalImages }),
          h('button.link', { type: 'button', dataset: { action: 'showImages' }, onclick: (e) => app.notifier.run(e.currentTarget, () => showImages(m.id)) }, t('显示图片')),
        ),
      );
    }
    if (receiptAsked(m)) {
      out.push(
        h(
          'div.banner',
          t('发件人请求已读回执。'),
          h('button.link', { type: 'button', dataset: { action: 'receipt' }, onclick: (e) => app.notifier.run(e.currentTarget, () => sendReceipt(m), { label: () => t('“{subject}”的已读回执', { subject: m.subject || t('(无主题)') }) }) }, t('发送已读回执')),
        ),
      );
    }
    return out;
  }

  function bodyFrame(m) {
    const frame = h('iframe.body-frame', { sandbox: 'allow-same-origin', title: t('邮件正文'), referrerpolicy: 'no-referrer' });
    frame.srcdoc =
      plain || !m.sanitizedHtml ? textDocument(m.textBody || '') : frameDocument(m.sanitizedHtml, { allowRemoteImages: imagesAllowed.has(m.id) });
    frame.addEventListener('load', () => {
      const doc = frame.contentDocument;
      if (!doc) return;
      frame.style.height = `${Math.max(120, doc.documentElement.scrollHeight + 8)}px`;
      doc.addEventListener('click', (e) => {
        const a = e.target.closest && e.target.closest('a[href]');
        if (!a) return;
        e.preventDefault();
        const link = linkAction(a.getAttribute('href'));
        if (!link) return;
        if (link.kind === 'mailto') app.actions.composeMailto(link.href);
        else app.notifier.run(pane, () => client.call('app.openUrl', { url: link.href }));
      });
    });
    return frame;
  }

  function notes(m) {
    const note = h('textarea.sticky', { dataset: { keep: 'note' }, rows: 2, placeholder: t('邮件备注'), 'aria-label': t('邮件备注'), value: m.stickyNote || '' });
    note.value = m.stickyNote || '';
    const saveNote = h('button', { type: 'button', onclick: (e) => app.notifier.run(e.currentTarget, async () => {
      await client.call('em.updateStickyNote', { id: m.id, stickyNote: note.value });
      m.stickyNote = note.value;
      app.actions.patchListItem(m.id, { stickyNote: note.value });
      app.notifier.info(t('备注已保存'));
    }) }, t('保存备注'));
    return h('div.notes', h('div.note-row', note, saveNote), m.isTodo ? todoRow(m) : null);
  }

  function todoRow(m) {
    const due = h('input', { type: 'date', dataset: { keep: 'due' }, 'aria-label': t('截止日期'), value: m.todoDueSec ? new Date(m.todoDueSec * 1000).toISOString().slice(0, 10) : '' });
    const done = h('input', { type: 'checkbox', checked: !!m.todoCompleted });
    const saveTodo = h('button', { type: 'button', onclick: (e) => app.notifier.run(e.currentTarget, async () => {
      const dueSec = due.value ? Math.floor(Date.parse(`${due.value}T09:00`) / 1000) : 0;
      const answer = await client.call('em.updateTodo', { id: m.id, isTodo: true, completed: done.checked, dueSec, todoNote: m.todoNote || '' });
      app.actions.setBoot(answer.bootstrap);
      app.actions.messagesChanged([m.id], 'TODO');
    }) }, t('保存待办'));
    return h('div.note-row.todo-row', h('label', done, t('已完成')), h('label', t('截止日期'), due), saveTodo);
  }

  function thread(list, current) {
    if (!list || list.length < 2) return null;
    return h(
      'details.thread',
      h('summary', t('会话中的 {n} 封邮件', { n: list.length })),
      h(
        'ul',
        list.map((x) =>
          h('li', { class: x.id === current ? 'current' : '' },
            h('button.link', { type: 'button', onclick: () => app.actions.openMessage(x.id) }, `${longDate(x.dateSec)} · ${x.fromName || x.fromAddr} · ${x.subject || ''}`)),
        ),
      ),
    );
  }

  // The quick reply of a message, by its id: on its way ({ text, all,
  // sending: true }), or refused ({ text, all, failure }) until the user
  // sends again from its box or empties it.
  // The state belongs to the message, not to the box drawn for it, which a
  // redraw (a receipt sent, a switch of language, the message opened
  // again) replaces meanwhile.
  const replying = new Map();

  // A box whose reply is on its way shows what went: its text and tick
  // are not to be changed meanwhile, so the answer empties only what was
  // sent.
  function busy(button, on) {
    button.disabled = on;
    if (on) button.setAttribute('aria-busy', 'true');
    else button.removeAttribute('aria-busy');
    const box = button.closest('.quick-reply');
    if (!box) return;
    box.querySelector('textarea').readOnly = on;
    box.querySelector('input[type=checkbox]').disabled = on;
  }

  function quickReply(m) {
    const kept = replying.get(m.id);
    const edited = () => follow(m.id, text, all);
    const text = h('textarea#quick-reply', { dataset: { keep: 'reply' }, rows: 3, placeholder: t('快速回复'), 'aria-label': t('快速回复'), oninput: edited });
    const all = h('input', { type: 'checkbox', checked: kept ? kept.all : false, onchange: edited });
    const send = h('button.primary', { type: 'button', dataset: { action: 'quickReply' }, onclick: () => sendQuickReply(m, text, all, send) }, t('发送'));
    if (kept) text.value = kept.text;
    // The reason in the language in effect now.
    const reason = kept && kept.failure ? errorText(kept.failure, t) : '';
    const box = h('div.quick-reply', { dataset: { errors: '' } }, h('div.error-slot', { role: 'alert', hidden: !reason }, reason), text, h('div.quick-row', h('label', all, t('全部回复')), send));
    if (kept && kept.sending) busy(send, true);
    return box;
  }

  // The user edits the box of a message whose reply is kept: what is kept
  // follows the box, and a refused reply emptied is let go.
  function follow(id, text, all) {
    const kept = replying.get(id);
    if (!kept) return;
    if (!kept.sending && !text.value.trim()) replying.delete(id);
    else Object.assign(kept, { text: text.value, all: all.checked });
  }

  // The Send button of the quick reply drawn now for message `id`, or null
  // while another message (or none) is shown.
  function replyButton(id) {
    const article = pane.querySelector('article.message');
    return article && article.dataset.id === id ? article.querySelector('[data-action=quickReply]') : null;
  }

  async function sendQuickReply(m, text, all, clicked) {
    if (replying.has(m.id) && replying.get(m.id).sending) return;
    if (!text.value.trim()) {
      app.notifier.showError(clicked, new CommandError('em.quickReply', 'EINVAL', t('回复内容不能为空')));
      return;
    }
    const going = { text: text.value, all: all.checked, sending: true };
    replying.set(m.id, going);
    busy(clicked, true);
    const sending = app.notifier.hold(t('正在发送…'));
    let answer = null;
    let failure = null;
    try {
      answer = await client.call('em.quickReply', { id: m.id, replyText: text.value, replyAll: all.checked });
    } catch (error) {
      failure = error;
    }
    // Refused or failed: the reason goes beside the button, not "sending".
    app.notifier.withdraw(sending);
    replying.delete(m.id);
    busy(clicked, false);
    // The box shown for the message now; the one clicked, detached, sends
    // the outcome to the bar under the reply's name.
    const shown = replyButton(m.id);
    const now = shown || clicked;
    busy(now, false);
    if (failure) {
      // The reply and the reason wait in its box, shown now or when its
      // message is opened again.
      replying.set(m.id, { text: going.text, all: going.all, failure });
      app.notifier.showError(now, failure, { label: () => t('对“{subject}”的快速回复', { subject: m.subject || t('(无主题)') }) });
      return;
    }
    const box = now.closest('.quick-reply');
    if (box) box.querySelector('textarea').value = '';
    app.notifier.clearError(now);
    app.actions.setBoot(answer.bootstrap);
    app.actions.reloadContacts({ quiet: true });
    app.notifier.info(sentNotice(t('已发送'), answer.smtpStatusText, t));
  }

  // The typed values of the shown message's fields (data-keep names
  // them), and which one has the focus, to put back after a redraw of that
  // message.
  function typed() {
    const article = pane.querySelector('article.message');
    if (!article) return null;
    const fields = Array.from(article.querySelectorAll('[data-keep]'));
    const key = (el) => el.dataset.keep;
    const at = fields.indexOf(document.activeElement);
    return {
      id: article.dataset.id,
      values: fields.map((el) => [key(el), el.value]),
      focus: at >= 0 ? { key: key(fields[at]), start: fields[at].selectionStart, end: fields[at].selectionEnd } : null,
    };
  }

  function restore(kept) {
    const article = pane.querySelector('article.message');
    if (!kept || !article || kept.id !== article.dataset.id) return;
    const fields = Array.from(article.querySelectorAll('[data-keep]'));
    const find = (k) => fields.find((el) => el.dataset.keep === k);
    for (const [k, value] of kept.values) {
      const el = find(k);
      if (el) el.value = value;
    }
    const focused = kept.focus && find(kept.focus.key);
    if (!focused) return;
    focused.focus();
    if (typeof kept.focus.start === 'number' && focused.setSelectionRange) focused.setSelectionRange(kept.focus.start, kept.focus.end);
  }

  // The shown message's flags changed: the buttons and the to-do row
  // follow; nothing the user is typing in is touched.
  function update() {
    const m = store.state.detail;
    const article = pane.querySelector('article.message');
    if (!m || !article || article.dataset.id !== m.id) return render();
    const label = (action, text) => {
      const button = article.querySelector(`.reader-tools [data-action=${action}]`);
      if (button && button.textContent !== text) button.textContent = text;
    };
    label('star', starLabel(m));
    label('todo', todoLabel(m));
    const todo = article.querySelector('.todo-row');
    if (m.isTodo && !todo) article.querySelector('.notes').append(todoRow(m));
    else if (!m.isTodo && todo && !todo.contains(document.activeElement)) todo.remove();
    return undefined;
  }

  function render() {
    const m = store.state.detail;
    if (!m) return overview();
    const kept = typed();
    const to = [field(t('收件人'), decodeWords(m.toList)), field(t('抄送'), decodeWords(m.ccList)), field(t('密送'), decodeWords(m.bccList))];
    clear(pane);
    pane.append(
      h('div.error-slot', { role: 'alert', hidden: true }),
      h(
        'article.message',
        { 'aria-label': m.subject || t('(无主题)'), dataset: { id: m.id } },
        h('h1.subject', m.subject || t('(无主题)')),
        toolbar(m),
        h(
          'div.head',
          h('div.avatar', { 'aria-hidden': 'true' }, (m.fromName || m.fromAddr || '?').slice(0, 1).toUpperCase()),
          h(
            'div.head-lines',
            h('div.from', h('strong', m.fromName || m.fromAddr), m.fromName ? h('span.addr', ` <${m.fromAddr}>`) : null, m.isVipSender ? h('span.chip', 'VIP') : null),
            to,
            h('div.head-field', h('span.head-label', t('日期')), h('time', longDate(m.dateSec))),
            m.sizeBytes ? h('div.head-field', h('span.head-label', t('大小')), size(m.sizeBytes)) : null,
          ),
        ),
        banners(m),
        m.calendarInvite ? mountInvite(app, m) : null,
        mountAttachments(app, m),
        h(
          'div.body-switch',
          h('label', h('input', { type: 'checkbox', checked: plain, onchange: (e) => ((plain = e.target.checked), render()) }), t('纯文本')),
        ),
        bodyFrame(m),
        thread(store.state.thread, m.id),
        notes(m),
        quickReply(m),
      ),
    );
    restore(kept);
    return undefined;
  }

  async function open(id) {
    const seq = ++openSeq;
    store.state.openId = id;
    const listed = app.actions.listItem(id);
    const wasUnread = listed ? !listed.isRead : false;
    try {
      const answer = await client.callOk('em.messageDetail', { id, markRead: true, blockExternalImages: !imagesAllowed.has(id) }, { code: 'EDETAIL', message: t('无法打开邮件') });
      if (seq !== openSeq) return;
      store.state.detail = answer.message;
      store.state.thread = answer.threadMessages || [];
      render();
      pane.scrollTop = 0;
      app.actions.patchListItem(id, { isRead: true });
      if (wasUnread) app.actions.refreshBoot();
    } catch (error) {
      if (seq === openSeq) app.notifier.showError(pane, error);
    }
  }

  async function showImages(id) {
    imagesAllowed.add(id);
    await open(id);
  }

  // The shown message again as the store has it; false when another
  // message is shown by now or its details cannot be had.
  async function reload(id) {
    const seq = openSeq;
    const answer = await client.call('em.messageDetail', { id, markRead: false, blockExternalImages: !imagesAllowed.has(id) }).catch(() => null);
    if (!answer || !answer.message || seq !== openSeq || store.state.openId !== id) return false;
    store.state.detail = answer.message;
    store.state.thread = answer.threadMessages || [];
    render();
    return true;
  }

  async function sendReceipt(m) {
    const sending = app.notifier.hold(t('正在发送…'));
    let answer;
    try {
      answer = await client.call('em.sendReadReceipt', { id: m.id });
    } catch (error) {
      app.notifier.withdraw(sending);
      // Refused as sent or on its way, or delivered but not saved: the
      // store tells whether the button stays, and the error goes beside
      // it (in the bar once another message is shown).
      if (!(await reload(m.id))) throw error;
      app.notifier.showError(pane, error);
      return;
    }
    app.notifier.withdraw(sending);
    app.actions.setBoot(answer.bootstrap);
    app.actions.reloadContacts({ quiet: true });
    m.readReceiptSent = true;
    // Opened again while it was on its way: the details shown now are another copy.
    const shown = store.state.detail;
    if (shown && shown.id === m.id) shown.readReceiptSent = true;
    render();
    app.notifier.info(sentNotice(t('已读回执已发送'), answer.smtpStatusText, t));
  }

  async function showSource(m) {
    const answer = await client.callOk('em.rawEml', { id: m.id }, { code: 'ERAW', message: t('无法读取邮件源码') });
    const pre = h('pre.source', answer.eml);
    const dialog = openDialog({
      t,
      title: t('邮件源码'),
      wide: true,
      body: pre,
      buttons: [
        { label: t('复制'), onclick: (e) => app.notifier.run(e.currentTarget, () => client.call('app.copyClipboard', { text: answer.eml })) },
        { label: t('关闭'), primary: true, onclick: () => dialog.close() },
      ],
    });
  }

  async function exportEml(m) {
    const answer = await client.call('em.exportEml', { id: m.id });
    app.actions.savedFile(t('已导出到 {path}', { path: answer.path }), answer.path);
  }

  function close() {
    openSeq++;
    store.state.openId = null;
    store.state.detail = null;
    render();
  }

  // A message whose account was deleted is gone from the store: the
  // reader lets it go with its account.
  store.on('boot', (boot) => {
    const m = store.state.detail;
    if (m && m.accountId && Array.isArray(boot.accounts) && !boot.accounts.some((a) => a.id === m.accountId)) close();
    else if (!m) overview();
  });
  // The composer gives the pane back: a message the list beside it does not
  // hold (opened in another folder) gives way to the overview.
  store.on('composer-closed', () => {
    const m = store.state.detail;
    if (m && !app.actions.listItem(m.id)) close();
  });
  store.on('lang', render);
  return { open, render, update, close, showSource: () => store.state.detail && app.notifier.run(pane, () => showSource(store.state.detail)), exportEml: () => store.state.detail && app.notifier.run(pane, () => exportEml(store.state.detail)), focusQuickReply: () => { const q = $('#quick-reply'); if (q) q.focus(); } };
}
