// A form for one organiser record from a field list: [{name, label, type,
// options, rows}] with types text, email, number, checkbox, select,
// textarea, color and datetime (Unix seconds as a local date and time).
// A select's option labels are Chinese keys, or with shownLabels already
// the texts to show.
//
// A control shows its value only as closely as it can (a datetime to the
// minute, a single line without its line breaks, a select without a value
// it does not offer), so a field the user left alone is read back as the
// record gave it, never as the control shows it.

import { h } from '../core/dom.js';
import { confirmDialog } from '../shell/dialog.js';
import { fromLocalInput, toLocalInput } from '../core/format.js';

// Per form, each field's given value and how its control first showed it.
const given = new WeakMap();

const shown = (el) => (el.type === 'checkbox' ? el.checked : el.value);

export function recordForm(fields, record, t) {
  const form = h('form.record-form', { onsubmit: (e) => e.preventDefault() });
  const grid = h('div.form-grid');
  const first = new Map();
  for (const f of fields) {
    const value = record[f.name];
    let control;
    if (f.type === 'checkbox') control = h('input', { name: f.name, type: 'checkbox', checked: !!value });
    else if (f.type === 'select') {
      control = h('select', { name: f.name }, f.options.map(([v, label]) => h('option', { value: v }, f.shownLabels ? label : t(label))));
      // A value no longer offered (a folder or tag since deleted) gets an
      // option of its own: shown as what it is, so that choosing any offered
      // option, the first one too, is a change.
      if (value !== undefined && value !== null && !f.options.some(([v]) => String(v) === String(value)))
        control.append(h('option', { value: String(value) }, t('{value}（已不可用）', { value })));
    }
    else if (f.type === 'textarea') control = h('textarea', { name: f.name, rows: f.rows || 3 });
    else if (f.type === 'datetime') control = h('input', { name: f.name, type: 'datetime-local', value: toLocalInput(value) });
    else control = h('input', { name: f.name, type: f.type || 'text', autocomplete: 'off' });
    if (f.type !== 'checkbox' && f.type !== 'datetime' && value !== undefined && value !== null) control.value = String(value);
    if (value !== undefined && value !== null) first.set(f.name, { value, shown: shown(control) });
    grid.append(f.type === 'checkbox' ? h('label.check', control, t(f.label)) : h(f.type === 'textarea' ? 'label.block' : 'label', t(f.label), control));
  }
  form.append(grid);
  given.set(form, first);
  return form;
}

// Whether the user changed the field from what the form was given (a
// field given no value counts as changed).
export function fieldChanged(form, name) {
  const start = given.get(form)?.get(name);
  return !start || shown(form.elements[name]) !== start.shown;
}

export function readRecord(form, fields, base = {}) {
  const out = { ...base };
  for (const f of fields) {
    const el = form.elements[f.name];
    if (!fieldChanged(form, f.name)) out[f.name] = given.get(form).get(f.name).value;
    else if (f.type === 'checkbox') out[f.name] = el.checked;
    else if (f.type === 'number') out[f.name] = Number(el.value) || 0;
    else if (f.type === 'datetime') out[f.name] = fromLocalInput(el.value);
    else out[f.name] = el.value;
  }
  return out;
}

// A row's delete button: asks `title`/`text` first, then runs `remove`.
export function deleteButton(app, title, text, remove) {
  const { t } = app;
  return h(
    'button.danger',
    {
      type: 'button',
      onclick: (e) =>
        app.notifier.run(e.currentTarget, async () => {
          if (await confirmDialog({ t, title, text, danger: true, confirmLabel: t('删除') })) await remove();
        }),
    },
    t('删除'),
  );
}
