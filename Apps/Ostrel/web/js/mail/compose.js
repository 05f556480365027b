// The composer, in place of the reader: from, to/cc/bcc with completion
// from the contacts, subject, body, signature ("em.signaturesAndTemplates"),
// attachments, read receipt and priority; send ("em.sendMail") with its
// progress and the server's answer or error, save draft ("em.saveDraft").

import { $, clear, h } from '../core/dom.js';
import { size } from '../core/format.js';
import { CommandError } from '../core/bridge.js';
import { attachCompletion } from './address-field.js';
import { createAttachments } from './compose-attach.js';
import { composeArgs, forwardBody, forwardSubject, replyBody, replyRecipients, replySubject, replyThreading, sendProblem } from './compose-model.js';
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
  const attachments = createAttachments(app, drawAttachments);
  let meta = {};
  let dirty = false;
  let signatures = [];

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
    const preferred = accountId || store.state.view.accountId;
    fields.from.value = accounts.some((a) => a.id === preferred) ? preferred : accounts.length ? accounts[0].id : '';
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

  function fillSignatures(kind) {
    clear(signature);
    signature.append(h('option', { value: '' }, t('无签名')));
    for (const s of signatures) signature.append(h('option', { value: s.id }, s.name || s.id));
    const account = ((store.state.boot && store.state.boot.accounts) || []).find((a) => a.id === fields.from.value);
    const byAccount = account && (kind === 'reply' ? account.replySigId : account.defaultSigId);
    const byDefault = signatures.find((s) => (kind === 'reply' ? s.isDefaultReply : s.isDefaultNew));
    signature.value = byAccount || (byDefault && byDefault.id) || '';
  }

  // Opens the composer with the given fields; focus goes to `focus`.
  async function open(initial = {}, { kind = 'new', focus } = {}) {
    if (!form.hidden && dirty && !(await confirmDialog({ t, title: t('放弃草稿'), text: t('当前邮件尚未发送，放弃它？'), danger: true, confirmLabel: t('放弃') }))) return;
    form.reset();
    meta = { draftId: initial.draftId || '', inReplyTo: initial.inReplyTo || '', references: initial.references || '', threadId: initial.threadId || '' };
    fillAccounts(initial.accountId);
    for (const name of ['to', 'cc', 'bcc', 'subject', 'body']) fields[name].value = initial[name] || '';
    for (const row of form.querySelectorAll('.cc')) row.hidden = !(initial.cc || initial.bcc);
    attachments.set([]);
    $('#compose-title').textContent = t(kind === 'reply' ? '回复' : kind === 'forward' ? '转发' : '写邮件');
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
  }

  function close() {
    form.hidden = true;
    reader.hidden = false;
    store.state.composing = false;
    dirty = false;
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
    const chosen = signatures.find((s) => s.id === signature.value);
    const values = {
      ...meta,
      accountId: fields.from.value,
      to: fields.to.value,
      cc: fields.cc.value,
      bcc: fields.bcc.value,
      subject: fields.subject.value,
      body: fields.body.value,
      signatureId: signature.value,
      signatureHtml: chosen ? chosen.htmlContent : '',
      priority: Number($('#c-priority').value) || 3,
      requestReceipt: $('#c-receipt').checked,
      attachments: attachments.list,
    };
    if (chosen && signed) values.body = `${values.body}\n\n-- \n${htmlToText(chosen.htmlContent)}`;
    if (!signed) values.signatureHtml = '';
    return values;
  }

  async function send() {
    const values = current();
    const problem = sendProblem(values);
    if (problem) throw new CommandError('em.sendMail', 'EINVAL', t(problem));
    $('#compose-state').textContent = t('正在发送…');
    try {
      const answer = await client.call('em.sendMail', composeArgs(values));
      app.actions.setBoot(answer.bootstrap);
      close();
      app.notifier.info(t('已发送 {n} 封', { n: answer.sentMessageCount || 1 }) + (answer.smtpStatusText ? ` — ${t(answer.smtpStatusText)}` : ''));
      app.actions.messagesChanged([], 'SENT');
    } finally {
      $('#compose-state').textContent = '';
    }
  }

  async function saveDraft() {
    const answer = await client.call('em.saveDraft', composeArgs(current({ signed: false })));
    meta.draftId = answer.draftId;
    dirty = false;
    app.actions.setBoot(answer.bootstrap);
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

  const selfAddresses = () => ((store.state.boot && store.state.boot.accounts) || []).map((a) => a.email);

  return {
    open,
    close,
    discard,
    send: () => app.notifier.run($('#c-send'), send),
    saveDraft: () => app.notifier.run($('#c-draft'), saveDraft),
    get isOpen() {
      return !form.hidden;
    },
    reply(m, all) {
      const { to, cc } = replyRecipients(m, { all, self: selfAddresses() });
      return open({ accountId: m.accountId, to, cc, subject: replySubject(m.subject), body: replyBody(m, t), ...replyThreading(m) }, { kind: 'reply', focus: 'body' });
    },
    forward(m) {
      return open({ accountId: m.accountId, subject: forwardSubject(m.subject), body: forwardBody(m, t) }, { kind: 'forward', focus: 'to' });
    },
    mailto(raw) {
      const f = parseMailto(raw);
      return open(f, { focus: f.to ? (f.subject ? 'body' : 'subject') : 'to' });
    },
    editDraft(m) {
      return open({ draftId: m.id, accountId: m.accountId, to: m.toList, cc: m.ccList, bcc: m.bccList, subject: m.subject, body: m.textBody, inReplyTo: m.inReplyTo, references: m.references, threadId: m.threadId });
    },
  };
}
