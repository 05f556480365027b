// The search box in the caption: the keyword (plain, or "regex:" and a
// pattern) and the field it looks in, over the place being shown.

import { $ } from '../core/dom.js';

export function mountSearch(app) {
  const input = $('#search');
  const scope = $('#search-scope');
  let timer = 0;

  function apply() {
    clearTimeout(timer);
    const view = app.store.state.view;
    const q = input.value.trim();
    if (q === view.search && scope.value === view.scope) return;
    app.actions.openView({ search: q, scope: scope.value }, { keep: true });
  }

  input.addEventListener('input', () => {
    clearTimeout(timer);
    timer = setTimeout(apply, 300);
  });
  input.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      apply();
    } else if (e.key === 'ArrowDown') {
      e.preventDefault();
      $('#message-list').focus();
    }
  });
  scope.addEventListener('change', apply);
  app.store.on('view', (view) => {
    if (input.value.trim() !== view.search) input.value = view.search;
    scope.value = view.scope;
  });

  return {
    focus() {
      input.focus();
      input.select();
    },
    active: () => document.activeElement === input || !!input.value,
    clear() {
      input.value = '';
      apply();
      $('#message-list').focus();
    },
  };
}
