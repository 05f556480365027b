// Texts: the page writes every text in Chinese, the key of the native
// dictionary; with English in effect a text is looked up in the bundle the
// native side serves ("i18n.bundle"), then in the page's own English
// lexicon for the texts that bundle does not carry, else shown as it is.

import { LEXICON_EN } from './lexicon-en.js';

export function createI18n(lexicon = LEXICON_EN) {
  let bundle = { lang: 'auto', eff: 'zh', dict: {} };
  const listeners = new Set();

  function english() {
    return bundle.eff === 'en';
  }

  // t('已选 {n} 封', {n: 3}): the text in the effective language with its
  // {name} places filled.
  function t(key, values) {
    let text = key;
    if (english()) text = (bundle.dict && bundle.dict[key]) || lexicon[key] || key;
    if (!values) return text;
    return text.replace(/\{(\w+)\}/g, (all, name) => (name in values ? String(values[name]) : all));
  }

  return {
    t,
    english,
    lang: () => bundle.lang,
    // The answer of "i18n.bundle" or "i18n.setLang".
    setBundle(next) {
      bundle = {
        lang: (next && next.lang) || 'auto',
        eff: next && next.eff === 'en' ? 'en' : 'zh',
        dict: (next && next.dict) || {},
      };
      for (const listener of listeners) listener(bundle);
    },
    onChange(listener) {
      listeners.add(listener);
    },
  };
}

// Fills the static texts of a subtree: data-i18n (text), data-i18n-title,
// data-i18n-placeholder and data-i18n-label (aria-label), each naming its
// Chinese key.
export function translateTree(root, t) {
  for (const el of root.querySelectorAll('[data-i18n]')) el.textContent = t(el.dataset.i18n);
  for (const el of root.querySelectorAll('[data-i18n-title]')) el.title = t(el.dataset.i18nTitle);
  for (const el of root.querySelectorAll('[data-i18n-placeholder]')) el.placeholder = t(el.dataset.i18nPlaceholder);
  for (const el of root.querySelectorAll('[data-i18n-label]')) el.setAttribute('aria-label', t(el.dataset.i18nLabel));
}
