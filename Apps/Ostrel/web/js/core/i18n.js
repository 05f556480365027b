// Texts: the page writes every text in Chinese, the key of the native
// dictionary; with English in effect a text is looked up in the bundle the
// native side serves ("i18n.bundle"), then in the page's own English
// lexicon for the texts that bundle does not carry, then among the native
// side's own texts and templates (native-texts.js), else shown as it is.
//
// A key may name its sense before a "|" ("外观|主题", the theme, not a
// subject); the Chinese page shows the text after it. An English form may
// be {one, other}: the form for the count {n}.

import { LEXICON_EN } from './lexicon-en.js';
import { NATIVE_EN, NATIVE_ZH, createNativeTranslator } from './native-texts.js';

const PLURALS = new Intl.PluralRules('en');
const CHECKBOX = '允许不安全的 TLS 证书';
const SENSE = /^[\u3400-\u9fff]{1,8}\|/;

// The form of an English entry for these values.
export function pluralForm(entry, values) {
  if (!entry || typeof entry !== 'object') return entry;
  const n = values && Number(values.n);
  return (Number.isFinite(n) && entry[PLURALS.select(n)]) || entry.other;
}

export function createI18n(lexicon = LEXICON_EN) {
  let bundle = { lang: 'auto', eff: 'zh', dict: {} };
  const nativeEn = createNativeTranslator(NATIVE_EN);
  const nativeZh = createNativeTranslator(NATIVE_ZH);
  const listeners = new Set();

  function english() {
    return bundle.eff === 'en';
  }

  // t('已选 {n} 封', {n: 3}): the text in the effective language with its
  // {name} places filled; a native text with its values translated too.
  function t(key, values) {
    if (typeof key !== 'string') return key;
    const plain = key.replace(SENSE, '');
    let text;
    if (english()) {
      text = (bundle.dict && bundle.dict[key]) || pluralForm(lexicon[key], values);
      if (!text) text = nativeEn(plain, { label: (bundle.dict && bundle.dict[CHECKBOX]) || lexicon[CHECKBOX] || CHECKBOX });
    } else {
      text = nativeZh(plain, { label: CHECKBOX });
    }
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
