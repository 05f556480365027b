// Modal dialogs: one <dialog> per open dialog, with a title, a body the
// caller builds, an error slot and a row of buttons. Escape and the close
// button close it; focus returns to where it was.

import { h } from '../core/dom.js';

export function openDialog({ t, title, body, buttons = [], wide = false, onClose }) {
  const previous = document.activeElement;
  const heading = h('h2.dialog-title', { id: `dlg-${Date.now()}` }, title);
  const close = h('button.icon.dialog-close', { type: 'button', title: t('关闭'), 'aria-label': t('关闭') }, '×');
  const row = h('div.dialog-buttons');
  // The whole dialog is the region of its errors: a failure of a button
  // in its row shows in the dialog, not behind it.
  const dialog = h(
    'dialog.dialog',
    { 'aria-labelledby': heading.id, class: wide ? 'dialog wide' : 'dialog', dataset: { errors: '' } },
    h('header.dialog-head', heading, close),
    h('div.dialog-body', h('div.error-slot', { role: 'alert', hidden: true }), body),
    row,
  );
  const api = {
    dialog,
    body: dialog.querySelector('.dialog-body'),
    close() {
      if (!dialog.isConnected) return;
      dialog.close();
      dialog.remove();
      if (onClose) onClose();
      if (previous && previous.focus) previous.focus();
    },
    setButtons(list) {
      row.replaceChildren(
        ...list.map((b) =>
          h(
            `button${b.primary ? '.primary' : ''}${b.danger ? '.danger' : ''}`,
            { type: 'button', onclick: (e) => b.onclick(e, api), dataset: b.id ? { action: b.id } : undefined },
            b.label,
          ),
        ),
      );
    },
  };
  close.addEventListener('click', () => api.close());
  dialog.addEventListener('cancel', (e) => {
    e.preventDefault();
    api.close();
  });
  // Escape closes the dialog wherever the focus is in it: a list box (the
  // inspector's account) takes the key for itself and no cancel comes.
  dialog.addEventListener('keydown', (e) => {
    if (e.key !== 'Escape' || e.defaultPrevented || e.isComposing) return;
    e.preventDefault();
    api.close();
  });
  api.setButtons(buttons);
  document.body.append(dialog);
  dialog.showModal();
  const first = dialog.querySelector('.dialog-body input, .dialog-body select, .dialog-body textarea, .dialog-body button');
  if (first) first.focus();
  return api;
}

// A yes/no question; resolves true when confirmed.
export function confirmDialog({ t, title, text, confirmLabel, danger = false }) {
  return new Promise((resolve) => {
    let answered = false;
    const api = openDialog({
      t,
      title,
      body: h('p', text),
      buttons: [
        { label: t('取消'), onclick: () => api.close() },
        {
          label: confirmLabel || t('确定'),
          primary: !danger,
          danger,
          onclick: () => {
            answered = true;
            api.close();
          },
        },
      ],
      onClose: () => resolve(answered),
    });
  });
}

// A form in a dialog: Cancel, and a primary button that runs the async
// `save` under the notifier (what it throws shows as the error) and closes
// the dialog once it has ended.
export function formDialog({ t, notifier, title, body, saveLabel, save, wide = false }) {
  const dialog = openDialog({
    t,
    title,
    body,
    wide,
    buttons: [
      { label: t('取消'), onclick: () => dialog.close() },
      {
        label: saveLabel || t('保存'),
        primary: true,
        onclick: (e) =>
          notifier.run(e.currentTarget, async () => {
            await save();
            dialog.close();
          }),
      },
    ],
  });
  return dialog;
}
