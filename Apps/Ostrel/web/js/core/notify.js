// Where errors and notices appear. An error is shown in the error slot of
// the region the user acted in (the nearest [data-errors] ancestor of the
// control: a dialog, the composer, the reader, the list), else in the
// status bar; it stays until the next action there succeeds. An error of
// an action whose region is gone by then names the action (its label) in
// the bar, so it is not read as about what is shown now.

import { h } from './dom.js';

// The message in the user's language: whole, or as "head: detail" with
// the head translated (the native side appends file names that way). The
// error's code is for the program: it goes to the log (logError), not to
// the user, unless there is no sentence to show.
export function errorText(error, t) {
  if (!error) return '';
  const message = error.message || String(error);
  let text = t(message);
  const at = message.indexOf(': ');
  if (text === message && at > 0) text = t(message.slice(0, at)) + message.slice(at);
  return text;
}

// The page's log (the web inspector's console): the command, its code and
// the native side's own words.
export function logError(error) {
  if (!error || !error.code) return;
  console.warn(`${error.method || 'page'}: ${error.code}: ${error.message || ''}`);
}

export function createNotifier({ t, status }) {
  let statusTimer = 0;
  let issued = 0;
  // Which notice the bar shows: two senders may say the same words.
  let shown = 0;
  // Notices in force until withdrawn (a send on its way), by handle.
  const held = new Map();

  function slotFor(where) {
    const region = where && where.closest ? where.closest('[data-errors]') : null;
    if (!region) return null;
    let slot = region.querySelector(':scope > .error-slot, :scope .error-slot');
    if (!slot) {
      slot = h('div.error-slot', { role: 'alert' });
      region.prepend(slot);
    }
    return slot;
  }

  function put(notice, text, { sticky, tone }) {
    clearTimeout(statusTimer);
    shown = notice;
    // A notice about a saved file offers its folder; any later one does not.
    const reveal = document.getElementById('status-reveal');
    if (reveal) reveal.hidden = true;
    status.textContent = text;
    // The bar shows one line; the whole text stays at hand.
    status.title = text;
    status.dataset.tone = tone;
    if (!sticky && text) statusTimer = setTimeout(showHeld, 6000);
  }

  // When the bar's notice ends: the newest notice still in force, or none.
  function showHeld() {
    const newest = Math.max(0, ...held.keys());
    if (newest) put(newest, held.get(newest), { sticky: true, tone: 'info' });
    else put(++issued, '', { sticky: false, tone: 'info' });
  }

  // Shows a notice in the status bar; returns its handle for withdraw().
  function info(text, { sticky = false, tone = 'info' } = {}) {
    const notice = ++issued;
    put(notice, text, { sticky, tone });
    return notice;
  }

  // A notice in force until withdraw(): a later notice covers it, and the
  // bar comes back to it when that one ends while it is still in force.
  function hold(text) {
    const notice = info(text, { sticky: true });
    held.set(notice, text);
    return notice;
  }

  // Takes back the notice info() or hold() gave this handle. The bar
  // changes only while it shows that very notice (a later one, even in the
  // same words, stays); it then shows the newest notice still in force.
  function withdraw(notice) {
    held.delete(notice);
    if (notice === shown) showHeld();
  }

  // `label` names the action (e.g. "the quick reply to ..."), for the bar
  // when the region it was started in is gone; a function is asked only
  // then, so the name is in the language in effect by that time.
  function showError(where, error, { label = '' } = {}) {
    logError(error);
    const text = errorText(error, t);
    // A region redrawn or closed while its action ran shows nothing: the
    // status bar says it then.
    const gone = where && where.isConnected === false;
    const slot = gone ? null : slotFor(where);
    if (slot) {
      slot.textContent = text;
      slot.hidden = false;
    } else {
      const name = gone ? (typeof label === 'function' ? label() : label) : '';
      info(name ? t('{label}失败：{reason}', { label: name, reason: text }) : text, { sticky: true, tone: 'error' });
    }
    return text;
  }

  function clearError(where) {
    const slot = slotFor(where);
    if (slot) {
      slot.textContent = '';
      slot.hidden = true;
    } else if (status.dataset.tone === 'error') {
      showHeld();
    }
  }

  // Runs an action started from `where` (a button or other control): the
  // control is busy meanwhile, an error is shown in its region (see
  // showError for `label`) and the action's value (or undefined after an
  // error) is returned.
  async function run(where, action, { label = '' } = {}) {
    const button = where && where.tagName === 'BUTTON' ? where : null;
    if (button) {
      button.disabled = true;
      button.setAttribute('aria-busy', 'true');
    }
    try {
      const value = await action();
      clearError(where);
      return value;
    } catch (error) {
      showError(where, error, { label });
      return undefined;
    } finally {
      if (button) {
        button.disabled = false;
        button.removeAttribute('aria-busy');
      }
    }
  }

  // run() as a click handler: the control clicked is where the action runs.
  const onClick = (action) => (event) => run(event.currentTarget, action);

  return { info, hold, withdraw, showError, clearError, run, onClick };
}
