// The protocol inspector: the recorded protocol transcripts
// ("em.protoTraces") and the program's self-check ("em.runDiagnostics"),
// shown as the native side answers them. The self-check runs the
// program's own protocol code against built-in servers with a built-in
// test user: it reaches no server of the user's and checks no account, and
// says so.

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
  const { client, t } = app;

  function open() {
    const out = h('div.diag-out', { 'aria-live': 'polite' });
    // Only the last request's answer is shown: a slow transcript answer
    // must not replace the self-check the user asked for after it.
    let latest = 0;
    const load = async (title, command, args) => {
      const mine = ++latest;
      const value = await client.call(command, args);
      if (mine !== latest) return;
      clear(out);
      out.append(h('h3', title), renderValue(value, t));
    };
    openDialog({
      t,
      title: t('协议诊断'),
      wide: true,
      body: h('div', h('p.diag-note', t('程序自检用内置的测试服务器和测试用户检查本程序的协议实现 (SASL、SMTP、IMAP、POP3)；它不连接你的服务器，也不检查你的账号。要检查账号，请在账号设置中使用“测试连接”。')), out),
      buttons: [
        {
          label: t('协议记录'),
          onclick: (e) => app.notifier.run(e.currentTarget, () => load(t('协议记录'), 'em.protoTraces')),
        },
        {
          label: t('运行程序自检'),
          primary: true,
          onclick: (e) =>
            app.notifier.run(e.currentTarget, async () => {
              out.textContent = t('正在诊断…');
              await load(t('程序自检结果 (内置测试服务器与测试用户，非你的账号)'), 'em.runDiagnostics', {});
            }),
        },
      ],
    });
    app.notifier.run(out, () => load(t('协议记录'), 'em.protoTraces'));
  }

  return { open };
}
