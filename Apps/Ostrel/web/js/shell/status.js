// The status bar: notices (notify.js writes them), the running job, and
// after a file was saved a button that shows it in its folder
// ("app.reveal").

import { $ } from '../core/dom.js';

export function mountStatus(app) {
  const reveal = $('#status-reveal');
  let path = '';
  reveal.addEventListener('click', () => app.notifier.run(reveal, () => app.client.call('app.reveal', { path })));
  return {
    saved(text, savedPath) {
      path = savedPath || '';
      app.notifier.info(text, { sticky: true });
      reveal.hidden = !path;
    },
  };
}
