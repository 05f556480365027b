// The page in a DOM: its index.html in jsdom with the globals its modules
// use, and a native side the test scripts (window.zorva). The page's
// tests import this, as node resolves jsdom from this folder.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';

// Through require: the page tests run with ES modules as the default type,
// which jsdom's CommonJS files must not be read as.
const { JSDOM } = createRequire(import.meta.url)('jsdom');

const GLOBALS = ['window', 'document', 'Node', 'Element', 'HTMLElement', 'Event', 'KeyboardEvent', 'MouseEvent', 'CustomEvent', 'DOMParser', 'MutationObserver', 'localStorage', 'getComputedStyle'];

// A bare window, for modules that parse markup (DOMParser) outside a page.
export function bareWindow() {
  return new JSDOM('').window;
}

// Loads the page's markup (its scripts not run) and makes it the global
// document; native(method, args) answers the page's commands.
export function loadPage(indexPath, native) {
  const html = readFileSync(indexPath, 'utf8').replace(/<script[\s\S]*?<\/script>/g, '');
  const dom = new JSDOM(html, { url: 'http://page.test/', pretendToBeVisual: true });
  const { window } = dom;
  for (const name of GLOBALS) {
    Object.defineProperty(globalThis, name, { value: name === 'window' ? window : window[name], configurable: true, writable: true });
  }
  window.Element.prototype.scrollIntoView = () => {};
  // jsdom has <dialog> without its methods; open and close are all the page uses.
  const dialog = window.HTMLDialogElement.prototype;
  dialog.showModal ??= function showModal() {
    this.open = true;
  };
  dialog.close ??= function close() {
    this.open = false;
  };
  const listeners = new Map();
  window.zorva = {
    invoke: async (method, args) => native(method, args),
    on: (name, fn) => listeners.set(name, fn),
  };
  return dom;
}

// Resolves when fn() is true, checking after each turn of the event loop.
export async function until(fn, what, turns = 500) {
  for (let i = 0; i < turns; i++) {
    if (fn()) return;
    await new Promise((resolve) => setTimeout(resolve, 0));
  }
  throw new Error(`timed out: ${what}`);
}

// Starts the whole page (its main.js) from webDir against a scripted native
// side whose answer(method, args) serves the page's commands, with no sync
// by itself: the tests play every sync, and an interval would keep node
// alive. Returns the page's app object.
export async function startPage(webDir, native) {
  loadPage(`${webDir}index.html`, (method, args) => native.answer(method, args));
  localStorage.setItem('ostrel.prefs', JSON.stringify({ syncOnStart: false, syncEveryMinutes: 0 }));
  await import(`${webDir}js/main.js`);
  return window.ostrel;
}

// The commands every start of the page asks that a test need not script.
const QUIET = { 'em.contacts': [], 'em.popPendingLaunchAction': { hasAction: false } };

// Makes a test's native side a recording one: every command goes into
// calls, last(method) is the latest arguments of one, and a command the
// side's own answer(method, args) leaves undefined gets a quiet answer
// ({} where the page needs nothing more).
export function scripted(native) {
  const own = native.answer;
  return Object.assign(native, {
    calls: [],
    answer(method, args) {
      this.calls.push([method, args]);
      const answer = own.call(this, method, args);
      return answer !== undefined ? answer : QUIET[method] ?? {};
    },
    last(method) {
      return this.calls.filter(([m]) => m === method).map(([, a]) => a).pop();
    },
  });
}
