// The completion list under an address field: contacts that match the
// piece being typed. What the user typed stays unless they choose: a left
// click on an option, or the arrows or the pointer and then Enter or Tab.
// Enter alone takes the first option only of a partial name ("jo"); a
// piece with an at sign is an address being written, and stays. A piece
// that may be a whole address (root@localhost, joann@example.o) lists only
// the addresses that start with it. The list closes once the caret leaves
// the piece it was drawn for. The list opens in the flow under its
// field and moves the rows below down: it never stands over a field the
// user may click next, and every option drawn takes a click.

import { clear, h } from '../core/dom.js';
import { applySuggestion, currentToken, mayBeWholeAddress, otherAddresses, suggest } from './address-complete.js';

// The composer's address fields share one list: the field that drew it
// last owns it, and only the owner hides it or takes its options (the blur
// of the field left must not hide the list of the field entered).
const owners = new WeakMap();

// Whether the last mousemove moved the pointer: the engine sends one
// without a move when a list opens under a resting pointer, and that
// points at nothing.
let pointer = null;
let pointerMoved = false;
function track(e) {
  pointerMoved = pointer !== null && (pointer.x !== e.screenX || pointer.y !== e.screenY);
  pointer = { x: e.screenX, y: e.screenY };
}
const tracked = new WeakSet();

export function attachCompletion(input, { contacts, popup }) {
  let items = [];
  let active = -1;
  // Where the caret was when the list was drawn: its options are for the
  // piece there, and only that piece is replaced.
  let listedAt = 0;

  // Whether the user sees this field's options: keys act on no others.
  const shown = () => items.length > 0 && !popup.hidden && owners.get(popup) === input;

  function close() {
    items = [];
    active = -1;
    input.setAttribute('aria-expanded', 'false');
    input.removeAttribute('aria-activedescendant');
    if (owners.get(popup) === input) popup.hidden = true;
  }

  function draw() {
    owners.set(popup, input);
    clear(popup);
    items.forEach((s, i) =>
      popup.append(
        h('li', { id: `sugg-${i}`, role: 'option', onmousedown: (e) => pick(e, i), onmouseup: keep, onmousemove: () => pointerMoved && point(i) }, s.label),
      ),
    );
    popup.hidden = items.length === 0;
    if (items.length) place();
    input.setAttribute('aria-expanded', items.length ? 'true' : 'false');
    mark();
  }

  // The option pointed at (by the arrows or the pointer) is the one shown
  // highlighted, and the one Enter and Tab take.
  function mark() {
    popup.querySelectorAll('li').forEach((li, i) => {
      li.classList.toggle('active', i === active);
      li.setAttribute('aria-selected', i === active ? 'true' : 'false');
    });
    if (active >= 0) input.setAttribute('aria-activedescendant', `sugg-${active}`);
    else input.removeAttribute('aria-activedescendant');
  }

  function point(i) {
    if (!shown() || i === active) return;
    active = i;
    mark();
  }

  // The focus stays in the field whatever the button; only the left one
  // chooses (a right or middle click takes nothing).
  function pick(e, i) {
    e.preventDefault();
    if (e.button === 0) take(i);
  }

  // A middle click's release pastes the X selection into the field that
  // has the focus, To: on the list it pastes nothing.
  function keep(e) {
    if (e.button === 1) e.preventDefault();
  }

  // Right after the field's row, so the rows below make room for it.
  function place() {
    const row = input.closest('.row') || input;
    if (row.nextElementSibling !== popup) row.after(popup);
  }

  // The caret left the listed piece without typing (Home, the arrows
  // across a comma, a click in the field's text): the options are for a
  // piece the user is no longer at, and Enter must not put one there.
  function follow() {
    if (!shown()) return;
    const piece = currentToken(input.value, listedAt);
    const at = (caret) => {
      const token = currentToken(input.value, caret);
      return token.start === piece.start && token.end === piece.end;
    };
    if (!at(input.selectionStart) || !at(input.selectionEnd)) close();
  }

  function update() {
    const caret = input.selectionStart;
    listedAt = caret;
    const token = currentToken(input.value, caret);
    const typed = token.text.toLowerCase();
    items = suggest(typed, contacts(), { exclude: otherAddresses(input.value, caret) });
    if (mayBeWholeAddress(typed)) items = items.filter((s) => s.email.toLowerCase().startsWith(typed));
    // A list offering only the address already typed has nothing to give.
    if (items.every((s) => s.email.toLowerCase() === typed)) items = [];
    active = -1;
    draw();
  }

  function take(i) {
    const s = items[i];
    if (!s) return;
    const next = applySuggestion(input.value, listedAt, s);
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
  input.addEventListener('keyup', follow);
  input.addEventListener('mouseup', follow);
  const doc = input.ownerDocument;
  if (!tracked.has(doc)) {
    tracked.add(doc);
    doc.addEventListener('mousemove', track, true);
  }
  input.addEventListener('keydown', (e) => {
    // A key that an input method is composing with is the method's.
    if (e.isComposing || e.keyCode === 229) return;
    follow();
    if (e.key === 'Enter' && !e.ctrlKey && !e.metaKey) {
      // Enter never sends from an address field.
      e.preventDefault();
      if (!shown()) return;
      if (active >= 0) take(active);
      else if (currentToken(input.value, listedAt).text.includes('@')) close();
      else take(0);
      return;
    }
    if (!shown()) return;
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      // Up from no option points at the last one.
      const from = active < 0 && e.key === 'ArrowUp' ? 0 : active;
      active = (from + (e.key === 'ArrowDown' ? 1 : items.length - 1)) % items.length;
      mark();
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
