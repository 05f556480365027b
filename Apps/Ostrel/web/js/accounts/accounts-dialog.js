// The accounts dialog: the list of accounts (edit, test, sync, delete) and
// the account form: provider presets ("em.providers") and detection from
// the address ("em.autoDetectProvider"), a connection test with the
// server's answer and transcript ("em.testAccount"), save
// ("em.saveAccount") and delete ("em.deleteAccount").

import { append, h, clear, formValues, setFormValues } from '../core/dom.js';
import { CommandError } from '../core/bridge.js';
import { longDate } from '../core/format.js';
import { confirmDialog, openDialog } from '../shell/dialog.js';
import { lastSyncFailure } from './sync.js';
import { EMPTY_ACCOUNT, PROXIES, SASL, SECURITY, accountProblem, applyPreset, followPort, fromAccount, receivePort, smtpPort, toArgs } from './account-form.js';

export function mountAccounts(app) {
  const { client, t, store } = app;
  let providers = null;

  async function loadProviders() {
    if (providers) return providers;
    const answer = await client.call('em.providers');
    providers = Array.isArray(answer) ? answer : (answer && (answer.providers || answer.items)) || [];
    return providers;
  }

  const select = (name, options, label) =>
    h('label', label, h('select', { name }, options.map(([value, text]) => h('option', { value: String(value) }, t(text)))));
  const input = (name, label, props = {}) => h('label', label, h('input', { name, autocomplete: 'off', ...props }));
  const check = (name, label) => h('label.check', h('input', { name, type: 'checkbox' }), label);

  function accountForm() {
    return h(
      'form.account-form',
      { autocomplete: 'off', onsubmit: (e) => e.preventDefault() },
      h('input', { type: 'hidden', name: 'id' }),
      h('input', { type: 'hidden', name: 'avatarColor' }),
      h(
        'div.form-grid',
        input('email', t('邮箱地址'), { type: 'email', required: true, placeholder: 'name@example.com' }),
        input('displayName', t('显示名称')),
        input('passwordOrToken', t('密码或授权码'), { type: 'password' }),
        h('label', t('服务商'), h('select', { name: 'providerId' }, h('option', { value: '' }, t('自动识别')))),
      ),
      h('p.provider-notes', { 'aria-live': 'polite' }),
      h(
        'fieldset',
        h('legend', t('收信服务器')),
        h(
          'div.form-grid',
          select('recvProto', [[0, 'IMAP'], [1, 'POP3']], t('协议')),
          input('recvHost', t('服务器')),
          input('recvPort', t('端口'), { type: 'number', min: 1, max: 65535 }),
          select('recvSecurity', SECURITY, t('加密')),
        ),
      ),
      h(
        'fieldset',
        h('legend', t('发信服务器 (SMTP)')),
        h(
          'div.form-grid',
          input('smtpHost', t('服务器')),
          input('smtpPort', t('端口'), { type: 'number', min: 1, max: 65535 }),
          select('smtpSecurity', SECURITY, t('加密')),
          select('saslMech', SASL, t('认证方式')),
          input('username', t('用户名'), { placeholder: t('默认为邮箱地址') }),
        ),
      ),
      h(
        'details',
        h('summary', t('高级设置')),
        h(
          'div.form-grid',
          select('proxyType', PROXIES, t('代理')),
          input('proxyHost', t('代理服务器')),
          input('proxyPort', t('代理端口'), { type: 'number', min: 0, max: 65535 }),
          input('proxyUser', t('代理用户名')),
          input('proxyPassword', t('代理密码'), { type: 'password' }),
          check('keepCopyOnServer', t('在服务器上保留邮件副本')),
          check('allowInsecureTls', t('允许不安全的 TLS 证书')),
        ),
        h('label.block', t('签名'), h('textarea', { name: 'signatureText', rows: 3 })),
      ),
      h('section.test-result', { 'aria-live': 'polite', hidden: true }),
    );
  }

  function formState(form) {
    const values = formValues(form);
    return { ...values, keepCopyOnServer: form.elements.keepCopyOnServer.checked, allowInsecureTls: form.elements.allowInsecureTls.checked };
  }

  // The test logs in to the receive server only: the verdict says which
  // server it reached and that sending was not tried.
  function showTest(form, answer) {
    const box = form.querySelector('.test-result');
    clear(box);
    box.hidden = false;
    box.dataset.ok = answer.ok ? 'true' : 'false';
    append(box, [
      h('strong', answer.ok ? t('收信服务器：正常；发信服务器：未测试') : t('收信服务器：失败；发信服务器：未测试')),
      answer.summary ? h('p', t(answer.summary)) : null,
      answer.error ? h('p.test-error', t(answer.error)) : null,
      h('p.test-note', t('测试只检查收信服务器的连接和登录；发信服务器在发送邮件时才会用到。')),
      answer.transcript ? h('details', h('summary', t('协议记录')), h('pre.transcript', answer.transcript)) : null,
    ]);
  }

  function wireForm(form, values) {
    setFormValues(form, values);
    const providerSelect = form.elements.providerId;
    loadProviders()
      .then((list) => {
        for (const p of list) providerSelect.append(h('option', { value: p.id }, t(p.name || p.id)));
        providerSelect.value = values.providerId || '';
      })
      .catch((error) => app.notifier.showError(form, error));
    const notes = form.querySelector('.provider-notes');
    const lay = (preset) => {
      setFormValues(form, applyPreset(formState(form), preset));
      notes.textContent = preset && preset.notes ? t(preset.notes) : '';
    };
    form.elements.email.addEventListener('change', () => {
      const email = form.elements.email.value.trim();
      if (!email.includes('@') || form.elements.id.value) return;
      app.notifier.run(form, async () => lay(await client.call('em.autoDetectProvider', { email })));
    });
    providerSelect.addEventListener('change', () => lay((providers || []).find((p) => p.id === providerSelect.value)));
    let oldRecv = receivePort(values.recvProto, values.recvSecurity);
    let oldSmtp = smtpPort(values.smtpSecurity);
    const followRecv = () => {
      const usual = receivePort(form.elements.recvProto.value, form.elements.recvSecurity.value);
      form.elements.recvPort.value = followPort(form.elements.recvPort.value, oldRecv, usual);
      oldRecv = usual;
    };
    form.elements.recvProto.addEventListener('change', followRecv);
    form.elements.recvSecurity.addEventListener('change', followRecv);
    form.elements.smtpSecurity.addEventListener('change', () => {
      const usual = smtpPort(form.elements.smtpSecurity.value);
      form.elements.smtpPort.value = followPort(form.elements.smtpPort.value, oldSmtp, usual);
      oldSmtp = usual;
    });
  }

  function checked(form) {
    const values = formState(form);
    const problem = accountProblem(values);
    if (problem) throw new CommandError('account', 'EINVAL', t(problem));
    return toArgs(values);
  }

  async function test(form) {
    const args = checked(form);
    const box = form.querySelector('.test-result');
    box.hidden = false;
    box.textContent = t('正在测试连接…');
    showTest(form, await client.call('em.testAccount', args));
  }

  async function save(form, dialog, syncAfter) {
    const args = checked(form);
    const answer = await client.call('em.saveAccount', args);
    app.actions.setBoot(answer.bootstrap);
    dialog.close();
    app.notifier.info(t('账号已保存'));
    if (syncAfter) await app.sync.syncAccount(answer.accountId);
  }

  function editAccount(account) {
    const form = accountForm();
    const values = account ? fromAccount(account) : { ...EMPTY_ACCOUNT };
    const dialog = openDialog({
      t,
      title: account ? t('编辑账号') : t('添加账号'),
      wide: true,
      body: form,
      buttons: [
        { label: t('取消'), onclick: () => dialog.close() },
        { id: 'test', label: t('测试连接'), onclick: (e) => app.notifier.run(e.currentTarget, () => test(form)) },
        { id: 'save', label: account ? t('保存') : t('保存并收取'), primary: true, onclick: (e) => app.notifier.run(e.currentTarget, () => save(form, dialog, !account)) },
      ],
    });
    wireForm(form, values);
    form.elements.email.focus();
  }

  async function removeAccount(account, refresh) {
    const ok = await confirmDialog({
      t,
      title: t('删除账号'),
      text: t('删除账号 {email} 及其本地邮件？', { email: account.email }),
      danger: true,
      confirmLabel: t('删除'),
    });
    if (!ok) return;
    const answer = await client.call('em.deleteAccount', { id: account.id });
    app.actions.setBoot(answer.bootstrap);
    if (store.state.view.accountId === account.id) app.actions.openView({ accountId: '', folderId: 'UNIFIED_INBOX' });
    refresh();
  }

  // The account's last sync as it ended: when, and what came of it (a
  // failure in the server's words).
  function syncState(a) {
    const failed = lastSyncFailure(a) !== null;
    const status = a.lastStatus ? t(a.lastStatus) : '';
    const text = a.lastSyncSec > 0 ? [longDate(a.lastSyncSec), status].filter(Boolean).join(' · ') : status;
    return h('small.sync-state', { dataset: failed ? { failed: '' } : {} }, text);
  }

  function list() {
    const body = h('div.account-list', { dataset: { errors: '' } });
    const draw = () => {
      clear(body);
      const accounts = (store.state.boot && store.state.boot.accounts) || [];
      if (!accounts.length) body.append(h('p', t('还没有邮箱账号。')));
      for (const a of accounts) {
        const { onClick } = app.notifier;
        body.append(
          h(
            'div.account-row',
            { dataset: { account: a.id } },
            h('span.swatch', { style: `background:${a.avatarColor || '#64748b'}` }),
            h('div.account-text', h('strong', a.displayName || a.email), h('span', `${a.email} · ${a.recvProtoName} ${a.recvHost}:${a.recvPort}`), syncState(a)),
            h('button', { type: 'button', onclick: () => editAccount(a) }, t('编辑')),
            h('button', { type: 'button', dataset: { action: 'sync' }, onclick: onClick(() => app.sync.syncAccount(a.id)) }, t('收取')),
            h('button.danger', { type: 'button', onclick: onClick(() => removeAccount(a, draw)) }, t('删除')),
          ),
        );
      }
    };
    draw();
    // A sync ended while the list is open: each row's last result anew, in
    // place, so the control the user pressed and its error stay.
    const stopWatching = store.on('boot', (boot) => {
      const accounts = (boot && boot.accounts) || [];
      for (const row of body.querySelectorAll('.account-row')) {
        const a = accounts.find((x) => x.id === row.dataset.account);
        if (a) row.querySelector('.sync-state').replaceWith(syncState(a));
      }
    });
    const dialog = openDialog({
      t,
      title: t('邮箱账号'),
      wide: true,
      body,
      onClose: stopWatching,
      buttons: [
        { label: t('协议诊断'), onclick: () => (dialog.close(), app.actions.organiser('diagnostics')) },
        { label: t('添加账号'), primary: true, onclick: () => (dialog.close(), editAccount(null)) },
      ],
    });
  }

  return {
    open({ add = false, account = null } = {}) {
      if (add) editAccount(null);
      else if (account) editAccount(account);
      else list();
    },
  };
}
