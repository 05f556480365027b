// The page's own window frame: the caption moves the window ("win.drag",
// asked once the pointer has moved with the button held, so a double
// click still maximises), the buttons minimise, maximise and close, and
// the edges resize ("win.resize"). With a native frame ("win.chrome") the
// page's buttons and edges stand aside.

import { $, $$ } from '../core/dom.js';

const DRAG_SLOP = 4;

export function mountTitlebar({ client, notifier }) {
  const bar = $('#titlebar');
  const ask = (method, args) => client.call(method, args).catch((error) => notifier.showError(bar, error));
  let press = null;

  const inert = (target) => target.closest('button, input, select, textarea, a, [data-no-drag]');

  bar.addEventListener('mousedown', (e) => {
    press = e.button === 0 && !inert(e.target) ? { x: e.screenX, y: e.screenY } : null;
  });
  bar.addEventListener('mousemove', (e) => {
    if (!press || !(e.buttons & 1)) return;
    if (Math.abs(e.screenX - press.x) + Math.abs(e.screenY - press.y) < DRAG_SLOP) return;
    press = null;
    ask('win.drag');
  });
  window.addEventListener('mouseup', () => (press = null));
  bar.addEventListener('dblclick', (e) => {
    if (!inert(e.target)) ask('win.max');
  });

  $('#win-min').addEventListener('click', () => ask('win.min'));
  $('#win-max').addEventListener('click', () => ask('win.max'));
  $('#win-close').addEventListener('click', () => ask('win.close'));
  for (const edge of $$('#edges [data-edge]')) {
    edge.addEventListener('mousedown', (e) => {
      if (e.button === 0) ask('win.resize', { edge: edge.dataset.edge });
    });
  }

  client
    .call('win.chrome')
    .then((answer) => document.body.classList.toggle('native-frame', !!(answer && answer.native)))
    .catch((error) => notifier.showError(bar, error));
}
