// The composer, in place of the reader: from, to/cc/bcc with completion
// from the contacts, subject, body, signature ("em.signaturesAndTemplates"),
// shown under the body as it will be sent, attachments (a forward's and a
// reopened draft's written out by "em.saveAttachment" and sent on), read
// receipt and priority; send ("em.sendMail") with its progress and the
// server's answer or error, save draft ("em.saveDraft").

import { $, clear, h } from '../core/dom.js';
import { decodeWords, size } from '../core/format.js';
import { CommandError } from '../core/bridge.js';
import { attachCompletion } from './address-field.js';
import { createAttachments } from './compose-attach.js';
import {
  composeArgs,
  forwardBody,
  forwardSubject,
  NO_REPLY_RECIPIENT,
  replyBody,
  replyRecipients,
  replySubject,
  replyThreading,
  sendProblem,
  senderAccountId,
  sentNotice,
  signatureTextFor,
  startingSignature,
} from './compose-model.js';
import { parseMailto } from './mailto.js';
import { confirmDialog } from '../shell/dialog.js';

export function htmlToText(html) {
  const doc = new DOMParser().parseFromString(String(html || ''), 'text/html');
  return (doc.body && doc.body.textContent) || '';
}

export function mountComposer(app) {
  const { store, client, t } = app;
  const form = $('#composer');
  const reader = $('#reader');
  const fields = { from: $('#c-from'), to: $('#c-to'), cc: $('#c-cc'), bcc: $('#c-bcc'), subject: $('#c-subject'), body: $('#c-body') };
  const signature = $('#c-signature');
  const preview = $('#c-sig-preview');
  const attachments = createAttachments(app, drawAttachments);
  let meta = {};
  let dirty = false;
  let signatures = [];
  // The stored attachments still being written out for this message, and
  // which opening of the composer it is (a late file joins no other).
  let carrying = Promise.resolve();
  let opened = 0;

  for (const name of ['to', 'cc', 'bcc']) attachCompletion(fields[name], { contacts: () => store.state.contacts || [], popup: $('#c-suggest') });
  form.addEventListener('input', () => (dirty = true));

  function drawAttachments(list) {
    const ul = $('#c-attachments');
    clear(ul);
    for (const a of list) {
      ul.append(
        h('li.attachment', { dataset: { path: a.path } }, h('span.attach-name', a.fileName), h('span.attach-size', size(a.sizeBytes)),
          h('button.icon.small', { type: 'button', title: t('移除'), 'aria-label': t('移除'), onclick: () => attachments.remove(a.path) }, '×')),
      );
    }
    dirty = true;
  }

  function fillAccounts(accountId) {
    const accounts = (store.state.boot && store.state.boot.accounts) || [];
    clear(fields.from);
    for (const a of accounts) fields.from.append(h('option', { value: a.id }, a.displayName ? `${a.displayName} <${a.email}>` : a.email));
    fields.from.value = senderAccountId(accounts, accountId || store.state.view.accountId);
  }

  async function loadSignatures() {
    try {
      const answer = await client.call('em.signaturesAndTemplates');
      signatures = (answer && answer.signatures) || [];
    } catch (error) {
      signatures = [];
      app.notifier.showError(form, error);
    }
  }

  const fromAccount = () => ((store.state.boot && store.state.boot.accounts) || []).find((a) => a.id === fields.from.value);
  const signatureText = () => signatureTextFor(signature.value, signatures, fromAccount(), htmlToText);

  function fillSignatures(kind) {
    clear(signature);
    signature.append(h('option', { value: '' }, t('无签名')));
    for (const s of signatures) signature.append(h('option', { value: s.id }, s.name || s.id));
    signature.value = startingSignature(kind, fromAccount(), signatures);
    showSignature();
  }

  // What the send adds under the body, where it will stand.
  function showSignature() {
    const text = signatureText();
    preview.hidden = !text;
    $('.sig-text', preview).textContent = text ? `-- \n${text}` : '';
  }

  // Writes a stored message's attachments out and adds them; says which
  // could not be carried. Two with one file name would share one file:
  // the second stays behind.
  async function carryAttachments(m) {
    const mine = opened;
    const list = (m.attachments || []).filter((a) => !a.isInline || !a.contentId);
    const missing = [];
    const taken = new Set();
    for (const a of list) {
      const name = a.fileName || t('(未命名)');
      try {
        const answer = await client.call('em.saveAttachment', { msgId: m.id, attachmentId: a.id });
        if (mine !== opened) return;
        if (taken.has(answer.path)) {
          missing.push(name);
          continue;
        }
        taken.add(answer.path);
        attachments.add({ path: answer.path, fileName: a.fileName || answer.path.split('/').pop(), sizeBytes: a.sizeBytes });
      } catch {
        missing.push(name);
      }
    }
    if (missing.length) throw new CommandError('em.saveAttachment', 'EATTACH', t('以下附件未能带上：{names}', { names: missing.join('、') }));
  }

  function carry(m) {
    $('#compose-state').textContent = t('正在准备附件…');
    carrying = app.notifier.run(form, () => carryAttachments(m)).finally(() => ($('#compose-state').textContent = ''));
    return carrying;
  }

  // Opens the composer with the given fields; focus goes to `focus`.
  async function open(initial = {}, { kind = 'new', focus, title } = {}) {
    if (!form.hidden && dirty && !(await confirmDialog({ t, title: t('放弃草稿'), text: t('当前邮件尚未发送，放弃它？'), danger: true, confirmLabel: t('放弃') }))) return false;
    form.reset();
    opened++;
    meta = { draftId: initial.draftId || '', inReplyTo: initial.inReplyTo || '', references: initial.references || '', threadId: initial.threadId || '' };
    fillAccounts(initial.accountId);
    for (const name of ['to', 'cc', 'bcc', 'subject', 'body']) fields[name].value = initial[name] || '';
    for (const row of form.querySelectorAll('.cc')) row.hidden = !(initial.cc || initial.bcc);
    if (initial.priority) $('#c-priority').value = String(initial.priority);
    $('#c-receipt').checked = !!initial.requestReceipt;
    attachments.set([]);
    carrying = Promise.resolve();
    $('#compose-title').textContent = t(title || (kind === 'reply' ? '回复' : kind === 'forward' ? '转发' : '写邮件'));
    app.notifier.clearError(form);
    reader.hidden = true;
    form.hidden = false;
    store.state.composing = true;
    dirty = false;
    const target = fields[focus || 'to'];
    target.focus();
    if (target === fields.body) target.setSelectionRange(0, 0);
    await loadSignatures();
    fillSignatures(kind);
    return true;
  }

  function close() {
    form.hidden = true;
    reader.hidden = false;
    store.state.composing = false;
    dirty = false;
    store.emit('composer-closed');
    const list = $('#message-list');
    if (list) list.focus();
  }

  async function discard() {
    if (dirty && !(await confirmDialog({ t, title: t('放弃草稿'), text: t('当前邮件尚未发送，放弃它？'), danger: true, confirmLabel: t('放弃') }))) return;
    close();
  }

  // The composer's fields; a message to send carries the signature's
  // text under the body, a draft keeps the body as written.
  function current({ signed = true } = {}) {
    const values = {
      ...meta,
      accountId: fields.from.value,
      to: fields.to.value,
      cc: fields.cc.value,
      bcc: fields.bcc.value,
      subject: fields.subject.value,
      body: fields.body.value,
      signatureId: signature.value,
      signatureText: signed ? signatureText() : '',
      priority: Number($('#c-priority').value) || 3,
      requestReceipt: $('#c-receipt').checked,
      attachments: attachments.list,
    };
    return values;
  }

  async function send() {
    await carrying;
    const values = current();
    const problem = sendProblem(values);
    if (problem) throw new CommandError('em.sendMail', 'EINVAL', t(problem));
    $('#compose-state').textContent = t('正在发送…');
    try {
      const answer = await client.call('em.sendMail', composeArgs(values));
      app.actions.setBoot(answer.bootstrap);
      close();
      app.notifier.info(sentNotice(t('已发送 {n} 封', { n: answer.sentMessageCount || 1 }), answer.smtpStatusText, t));
      app.actions.messagesChanged([], 'SENT');
      app.actions.reloadContacts();
    } finally {
      $('#compose-state').textContent = '';
    }
  }

  async function saveDraft() {
    await carrying;
    const answer = await client.call('em.saveDraft', composeArgs(current({ signed: false })));
    meta.draftId = answer.draftId;
    dirty = false;
    app.actions.setBoot(answer.bootstrap);
    app.actions.messagesChanged([], 'DRAFT');
    $('#compose-state').textContent = t('草稿已保存');
  }

  form.addEventListener('submit', (e) => {
    e.preventDefault();
    app.notifier.run($('#c-send'), send);
  });
  $('#c-draft').addEventListener('click', (e) => app.notifier.run(e.currentTarget, saveDraft));
  $('#c-discard').addEventListener('click', () => discard());
  $('#c-attach').addEventListener('click', (e) => app.notifier.run(e.currentTarget, () => attachments.pick()));
  $('#c-ccbcc').addEventListener('click', () => {
    for (const row of form.querySelectorAll('.cc')) row.hidden = false;
    fields.cc.focus();
  });
  fields.from.addEventListener('change', () => fillSignatures('new'));
  signature.addEventListener('change', showSignature);
  form.addEventListener('dragover', (e) => {
    if (!e.dataTransfer || !Array.from(e.dataTransfer.types).includes('Files')) return;
    e.preventDefault();
    form.classList.add('dropping');
  });
  form.addEventListener('dragleave', () => form.classList.remove('dropping'));
  form.addEventListener('drop', (e) => {
    e.preventDefault();
    form.classList.remove('dropping');
    const files = Array.from((e.dataTransfer && e.dataTransfer.files) || []);
    app.notifier.run(form, async () => {
      for (const file of files) await attachments.stage(file);
    });
  });

  return {
    open,
    close,
    discard,
    send: () => app.notifier.run($('#c-send'), send),
    saveDraft: () => app.notifier.run($('#c-draft'), saveDraft),
    get isOpen() {
      return !form.hidden;
    },
    // Addressed as the native side reckons it now (an account added since
    // the message was opened is the user's own too); with no one to reply
    // to, the composer opens on an empty To and says why. A message gone
    // meanwhile is said in the reader.
    reply(m, all) {
      return app.notifier.run(reader, async () => {
        const answer = await client.callOk('em.messageDetail', { id: m.id, markRead: false, blockExternalImages: true }, { code: 'EDETAIL', message: t('无法打开邮件') });
        const fresh = answer.message;
        const { to, cc } = replyRecipients(fresh, { all });
        const fields = { accountId: fresh.accountId, to, cc, subject: replySubject(fresh.subject), body: replyBody(fresh, t), ...replyThreading(fresh) };
        const opened = await open(fields, { kind: 'reply', focus: to ? 'body' : 'to', title: all ? '全部回复' : '回复' });
        if (opened && !to) app.notifier.showError(form, new CommandError('em.messageDetail', 'ENORECIPIENT', NO_REPLY_RECIPIENT));
        return opened;
      });
    },
    async forward(m) {
      if (await open({ accountId: m.accountId, subject: forwardSubject(m.subject), body: forwardBody(m, t) }, { kind: 'forward', focus: 'to' })) await carry(m);
    },
    mailto(raw) {
      const f = parseMailto(raw);
      return open(f, { focus: f.to ? (f.subject ? 'body' : 'subject') : 'to' });
    },
    // A stored draft, to go on writing: its fields and attachments; the
    // send removes it.
    async editDraft(m) {
      // The addresses as the reader shows them: encoded words decoded.
      const fields = { draftId: m.id, accountId: m.accountId, to: decodeWords(m.toList), cc: decodeWords(m.ccList), bcc: decodeWords(m.bccList), subject: m.subject, body: m.textBody };
      Object.assign(fields, { inReplyTo: m.inReplyTo, references: m.references, threadId: m.threadId, priority: m.priority, requestReceipt: m.requestReadReceipt });
      if (await open(fields, { focus: 'body' })) await carry(m);
    },
  };
}
