// The page's own preferences (sync on start and every few minutes,
// new-mail notices, theme),
// kept in the web view's local storage; the native settings have their
// own commands.

const KEY = 'ostrel.prefs';
const DEFAULTS = { syncOnStart: true, syncEveryMinutes: 5, notifyNewMail: true, theme: 'auto' };

function load() {
  try {
    return { ...DEFAULTS, ...JSON.parse(localStorage.getItem(KEY) || '{}') };
  } catch (e) {
    return { ...DEFAULTS };
  }
}

let values = null;

export const prefs = {
  get(name) {
    values = values || load();
    return values[name];
  },
  set(name, value) {
    values = values || load();
    values[name] = value;
    try {
      localStorage.setItem(KEY, JSON.stringify(values));
    } catch (e) {
      // Storage refused: the choice holds for this run.
    }
  },
};
