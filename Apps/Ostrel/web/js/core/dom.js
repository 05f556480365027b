// Small DOM helpers: an element builder that never parses HTML (text is
// always text), and a few queries.

// h('button.primary', {onclick, title}, 'text', child...): tag with
// optional classes after dots and an id after '#'.
export function h(spec, props, ...children) {
  if (props !== null && props !== undefined && (typeof props !== 'object' || Array.isArray(props) || props instanceof Node)) {
    children.unshift(props);
    props = null;
  }
  const match = /^([a-z0-9-]+)?(#[\w-]+)?((?:\.[\w-]+)*)$/i.exec(spec) || [];
  const el = document.createElement(match[1] || 'div');
  if (match[2]) el.id = match[2].slice(1);
  if (match[3]) el.className = match[3].split('.').filter(Boolean).join(' ');
  if (props) setProps(el, props);
  append(el, children);
  return el;
}

function setProps(el, props) {
  for (const [key, value] of Object.entries(props)) {
    if (value === undefined || value === null || value === false) continue;
    if (key.startsWith('on') && typeof value === 'function') el.addEventListener(key.slice(2), value);
    else if (key === 'dataset') Object.assign(el.dataset, value);
    else if (key === 'class') el.className = value;
    else if (key === 'text') el.textContent = value;
    else if (key in el && typeof el[key] !== 'function' && !key.startsWith('aria')) el[key] = value;
    else el.setAttribute(key, value === true ? '' : String(value));
  }
}

export function append(el, children) {
  for (const child of children.flat(Infinity)) {
    if (child === null || child === undefined || child === false) continue;
    el.append(child instanceof Node ? child : String(child));
  }
  return el;
}

export function clear(el) {
  while (el.firstChild) el.removeChild(el.firstChild);
  return el;
}

export const $ = (selector, root = document) => root.querySelector(selector);
export const $$ = (selector, root = document) => Array.from(root.querySelectorAll(selector));

// The values of a form's named controls (checkboxes as booleans, number
// inputs as numbers).
export function formValues(form) {
  const out = {};
  for (const el of form.elements) {
    if (!el.name) continue;
    if (el.type === 'checkbox') out[el.name] = el.checked;
    else if (el.type === 'number') out[el.name] = el.value === '' ? 0 : Number(el.value);
    else out[el.name] = el.value;
  }
  return out;
}

export function setFormValues(form, values) {
  for (const el of form.elements) {
    if (!el.name || !(el.name in values)) continue;
    if (el.type === 'checkbox') el.checked = !!values[el.name];
    else el.value = values[el.name] === null || values[el.name] === undefined ? '' : String(values[el.name]);
  }
}
