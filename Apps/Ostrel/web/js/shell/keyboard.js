// The page's keyboard shortcuts: resolveKey says what a key asks for where
// the focus is; this runs it.

import { h } from '../core/dom.js';
import { SHORTCUTS, resolveKey } from '../mail/keys.js';
import { openDialog } from './dialog.js';

function typingIn(el) {
  if (!el) return false;
  if (el.isContentEditable || el.tagName === 'TEXTAREA' || el.tagName === 'SELECT') return true;
  return el.tagName === 'INPUT' && !['checkbox', 'radio', 'button', 'submit', 'color'].includes(el.type);
}

export function mountKeyboard(app, handlers) {
  const list = document.getElementById('message-list');

  function help() {
    const { t } = app;
    const dialog = openDialog({
      t,
      title: t('快捷键'),
      body: h('table.shortcuts', SHORTCUTS.map(([keys, label]) => h('tr', h('td', h('kbd', keys)), h('td', t(label))))),
      buttons: [{ label: t('关闭'), primary: true, onclick: () => dialog.close() }],
    });
  }

  document.addEventListener('keydown', (e) => {
    if (e.defaultPrevented || e.isComposing) return;
    const active = document.activeElement;
    const context = {
      typing: typingIn(active),
      composing: app.store.state.composing,
      dialog: !!document.querySelector('dialog[open]'),
      list: !active || active === document.body || active === list || list.contains(active),
    };
    const action = resolveKey(e, context);
    if (!action) return;
    const run = action === 'help' ? help : handlers[action];
    if (!run) return;
    e.preventDefault();
    run(e);
  });
}
