// The completion list under an address field: contacts that match the
// piece being typed. What the user typed stays unless they choose: a click
// on an option, or the arrows and then Enter or Tab. Enter alone takes the
// first option of a partial entry ("jo"); a whole address typed opens no
// list, so Enter, Tab, a comma or a click elsewhere keep it as typed, and
// no list stands over the next field to take a click meant there.

import { clear, h } from '../core/dom.js';
import { applySuggestion, currentToken, isWholeAddress, otherAddresses, suggest } from './address-complete.js';

export function attachCompletion(input, { contacts, popup }) {
  let items = [];
  let active = -1;

  function close() {
    items = [];
    active = -1;
    popup.hidden = true;
    input.setAttribute('aria-expanded', 'false');
    input.removeAttribute('aria-activedescendant');
  }

  function draw() {
    clear(popup);
    items.forEach((s, i) =>
      popup.append(
        h('li', { id: `sugg-${i}`, role: 'option', 'aria-selected': i === active ? 'true' : 'false', class: i === active ? 'active' : '', onmousedown: (e) => (e.preventDefault(), take(i)) }, s.label),
      ),
    );
    popup.hidden = items.length === 0;
    if (items.length) place();
    input.setAttribute('aria-expanded', items.length ? 'true' : 'false');
    if (active >= 0) input.setAttribute('aria-activedescendant', `sugg-${active}`);
    else input.removeAttribute('aria-activedescendant');
  }

  // Under the field, in the coordinates of the list's container (the
  // composer, which scrolls). Measured while the list is shown: a hidden
  // list has no container to measure from.
  function place() {
    const box = input.getBoundingClientRect();
    const host = popup.offsetParent;
    let left = box.left;
    let top = box.bottom;
    if (host) {
      const origin = host.getBoundingClientRect();
      left -= origin.left + host.clientLeft - host.scrollLeft;
      top -= origin.top + host.clientTop - host.scrollTop;
    }
    popup.style.left = `${left}px`;
    popup.style.top = `${top}px`;
    popup.style.minWidth = `${box.width}px`;
  }

  function update() {
    const caret = input.selectionStart;
    const token = currentToken(input.value, caret);
    const typed = token.text.toLowerCase();
    items = isWholeAddress(typed) ? [] : suggest(typed, contacts(), { exclude: otherAddresses(input.value, caret) });
    // A list offering only the address already typed has nothing to give.
    if (items.every((s) => s.email.toLowerCase() === typed)) items = [];
    active = -1;
    draw();
  }

  function take(i) {
    const s = items[i];
    if (!s) return;
    const next = applySuggestion(input.value, input.selectionStart, s);
    input.value = next.value;
    input.setSelectionRange(next.caret, next.caret);
    input.dispatchEvent(new Event('change', { bubbles: true }));
    close();
  }

  input.setAttribute('role', 'combobox');
  input.setAttribute('aria-autocomplete', 'list');
  input.setAttribute('aria-controls', popup.id);
  // The text of a composition counts once it is committed: the input
  // events before compositionend carry the method's unfinished text (pinyin),
  // and the one that commits may come before compositionend or not at all.
  input.addEventListener('input', (e) => {
    if (!e.isComposing) update();
  });
  input.addEventListener('compositionend', update);
  input.addEventListener('blur', () => setTimeout(close, 100));
  input.addEventListener('keydown', (e) => {
    // A key that an input method is composing with is the method's.
    if (e.isComposing || e.keyCode === 229) return;
    if (e.key === 'Enter' && !e.ctrlKey && !e.metaKey) {
      // Enter never sends from an address field.
      e.preventDefault();
      if (items.length) take(active >= 0 ? active : 0);
      return;
    }
    if (!items.length) return;
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      // Up from no option points at the last one.
      const from = active < 0 && e.key === 'ArrowUp' ? 0 : active;
      active = (from + (e.key === 'ArrowDown' ? 1 : items.length - 1)) % items.length;
      draw();
    } else if (e.key === 'Tab' && active >= 0) {
      e.preventDefault();
      take(active);
    } else if (e.key === 'Escape') {
      e.stopPropagation();
      close();
    } else if (e.key === 'Tab') {
      close();
    }
  });
  return { close };
}
