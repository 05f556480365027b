// The status bar: notices (notify.js writes them), the running job, and
// after a file was saved a button that shows it in its folder
// ("app.reveal"). When the program loaded the page again after its web
// process ended ("restarted" in the page's address), the bar says so.

import { $ } from '../core/dom.js';

export function mountStatus(app) {
  const reveal = $('#status-reveal');
  let path = '';
  reveal.addEventListener('click', () => app.notifier.run(reveal, () => app.client.call('app.reveal', { path })));
  return {
    noteRestart() {
      if (!new URLSearchParams(window.location.search).has('restarted')) return;
      app.notifier.info(app.t('页面意外停止，已重新载入；尚未保存的输入可能已丢失。'), { sticky: true, tone: 'error' });
    },
    saved(text, savedPath) {
      path = savedPath || '';
      app.notifier.info(text, { sticky: true });
      reveal.hidden = !path;
    },
  };
}
