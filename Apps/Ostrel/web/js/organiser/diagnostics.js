// The protocol inspector: the recorded protocol transcripts
// ("em.protoTraces") and the full protocol diagnostics of one account
// ("em.runDiagnostics"), shown as the native side answers them.

import { clear, h } from '../core/dom.js';
import { openDialog } from '../shell/dialog.js';

// Any answer as readable rows: arrays of objects become one block per
// entry, long texts (transcripts) stay preformatted and as they are, a
// line (a summary) in the user's language.
export function renderValue(value, t = (text) => text) {
  const line = (v) => (String(v).includes('\n') ? h('pre.transcript', String(v)) : t(String(v)));
  if (Array.isArray(value)) return h('ol.diag-list', value.map((v) => h('li', renderValue(v, t))));
  if (value && typeof value === 'object')
    return h(
      'dl.diag',
      Object.entries(value).map(([k, v]) => [h('dt', k), h('dd', typeof v === 'object' && v !== null ? renderValue(v, t) : line(v))]),
    );
  return h('span', t(String(value)));
}

export function mountDiagnostics(app) {
  const { client, t, store } = app;

  function open() {
    const accounts = (store.state.boot && store.state.boot.accounts) || [];
    const account = h('select', { 'aria-label': t('邮箱账号') }, accounts.map((a) => h('option', { value: a.id }, a.email)));
    const out = h('div.diag-out', { 'aria-live': 'polite' });
    const show = (title, value) => {
      clear(out);
      out.append(h('h3', title), renderValue(value, t));
    };
    openDialog({
      t,
      title: t('协议诊断'),
      wide: true,
      body: h('div', h('div.record-tools', account), out),
      buttons: [
        {
          label: t('协议记录'),
          onclick: (e) => app.notifier.run(e.currentTarget, async () => show(t('协议记录'), await client.call('em.protoTraces'))),
        },
        {
          label: t('运行诊断'),
          primary: true,
          onclick: (e) =>
            app.notifier.run(e.currentTarget, async () => {
              out.textContent = t('正在诊断…');
              show(t('诊断结果'), await client.call('em.runDiagnostics', { accountId: account.value }));
            }),
        },
      ],
    });
    app.notifier.run(out, async () => show(t('协议记录'), await client.call('em.protoTraces')));
  }

  return { open };
}
