// The document of the reading frame. The message's display HTML (already
// sanitised by the store) goes into a sandboxed frame without scripts,
// never into the page; the frame's own policy allows only inline styles
// and data: images, and remote images only when the user asked for them.

import { escapeHtml } from '../core/format.js';

export function framePolicy(allowRemoteImages) {
  const images = allowRemoteImages ? 'data: https: http:' : 'data:';
  return `default-src 'none'; img-src ${images}; style-src 'unsafe-inline'; font-src data:; form-action 'none'; base-uri 'none'`;
}

// An image without a declared height follows its width; one with a
// declared size is given that size's proportions below.
const FRAME_STYLE =
  'html{color-scheme:light}body{margin:16px;font:14px/1.55 system-ui,"Noto Sans CJK SC",sans-serif;color:#1e293b;background:#fff;overflow-wrap:anywhere}' +
  'img{max-width:100%}img:not([height]){height:auto}pre{white-space:pre-wrap;font:13px/1.5 ui-monospace,monospace}a{color:#2563eb}' +
  'blockquote{margin:0 0 0 4px;padding-left:12px;border-left:3px solid #cbd5e1;color:#475569}';

// A length in pixels as an attribute declares it ("600", "600px"; not a
// percentage), or as a style does ("600px"); NaN for anything else.
function attributePixels(value) {
  const m = /^\s*(\d+(?:\.\d+)?)(?![\d.]*%)/.exec(value || '');
  return m ? Number(m[1]) : NaN;
}
function stylePixels(value) {
  const m = /^(\d+(?:\.\d+)?)px$/.exec(value);
  return m ? Number(m[1]) : NaN;
}

// The width or height an image declares: its style's, else its attribute's.
function declared(img, name) {
  const styled = img.style[name];
  return styled ? stylePixels(styled) : attributePixels(img.getAttribute(name));
}

// A CSS string of any text, safe inside a <style> element.
function cssString(text) {
  return `"${text.replace(/[\\"]/g, '\\$&').replace(/[\n\r\f<]/g, (c) => `\\${c.charCodeAt(0).toString(16)} `)}"`;
}

// A picture narrower in the frame than it declares would keep its declared
// height and be squashed: every image with a declared size in pixels gets
// a rule giving it the declared proportions, so its height follows the
// width that fits (shown, or a blocked one's placeholder). Each rule's
// selector names the exact width, height and style it was computed from,
// so it is right for every image it matches; the message's markup stays
// as the store sanitised it.
export function proportionRules(html) {
  if (!/<img/i.test(html)) return '';
  const doc = new DOMParser().parseFromString(html, 'text/html');
  const rules = new Set();
  for (const img of doc.querySelectorAll('img')) {
    const width = declared(img, 'width');
    const height = declared(img, 'height');
    if (!(width > 0 && height > 0)) continue;
    const selector = ['width', 'height', 'style']
      .map((name) => (img.hasAttribute(name) ? `[${name}=${cssString(img.getAttribute(name))}]` : `:not([${name}])`))
      .join('');
    rules.add(`img${selector}{aspect-ratio:${width}/${height};height:auto!important}`);
  }
  return [...rules].join('');
}

export function frameDocument(html, { allowRemoteImages = false } = {}) {
  return (
    '<!doctype html><html><head><meta charset="utf-8">' +
    `<meta http-equiv="Content-Security-Policy" content="${framePolicy(allowRemoteImages)}">` +
    `<style>${FRAME_STYLE}${proportionRules(html || '')}</style></head><body>${html || ''}</body></html>`
  );
}

// The plain-text body as a frame document.
export function textDocument(text) {
  return frameDocument(`<pre>${escapeHtml(text)}</pre>`);
}

// What a click on a link in the frame asks for: {kind: 'url'|'mailto', href}
// for http(s) and mailto: links, null for anything else.
export function linkAction(href) {
  const s = String(href || '').trim();
  if (/^https?:\/\//i.test(s)) return { kind: 'url', href: s.replace(/^https?/i, (m) => m.toLowerCase()) };
  if (/^mailto:/i.test(s)) return { kind: 'mailto', href: s };
  return null;
}
