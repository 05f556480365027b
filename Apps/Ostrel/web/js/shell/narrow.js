// Small windows: below 900 px the folder pane folds into the caption's
// folder button (narrow.css). It opens over the list and closes again once
// a place is chosen, on Escape, or on a click elsewhere.

import { $ } from '../core/dom.js';

export function mountNarrow() {
  const toggle = $('#nav-toggle');
  const sidebar = $('#sidebar');
  const show = (open) => {
    document.body.classList.toggle('nav-open', open);
    toggle.setAttribute('aria-expanded', String(open));
  };
  const isOpen = () => document.body.classList.contains('nav-open');
  toggle.addEventListener('click', () => {
    show(!isOpen());
    if (isOpen()) {
      const current = sidebar.querySelector('[aria-current="true"]') || sidebar.querySelector('button');
      if (current) current.focus();
    }
  });
  sidebar.addEventListener('click', (e) => {
    if (e.target.closest('.nav-item, .compose-button')) show(false);
  });
  document.addEventListener('mousedown', (e) => {
    if (isOpen() && !sidebar.contains(e.target) && !toggle.contains(e.target)) show(false);
  });
  document.addEventListener('keydown', (e) => {
    if (e.key !== 'Escape' || !isOpen()) return;
    show(false);
    toggle.focus();
    e.stopPropagation();
  }, true);
}
