// The document of the reading frame. The message's display HTML (already
// sanitised by the store) goes into a sandboxed frame without scripts,
// never into the page; the frame's own policy allows only inline styles
// and data: images, and remote images only when the user asked for them.

import { escapeHtml } from '../core/format.js';

export function framePolicy(allowRemoteImages) {
  const images = allowRemoteImages ? 'data: https: http:' : 'data:';
  return `default-src 'none'; img-src ${images}; style-src 'unsafe-inline'; font-src data:; form-action 'none'; base-uri 'none'`;
}

// An image keeps the height its message declares (shown or blocked);
// only one without a declared height follows its width.
const FRAME_STYLE =
  'html{color-scheme:light}body{margin:16px;font:14px/1.55 system-ui,"Noto Sans CJK SC",sans-serif;color:#1e293b;background:#fff;overflow-wrap:anywhere}' +
  'img{max-width:100%}img:not([height]){height:auto}pre{white-space:pre-wrap;font:13px/1.5 ui-monospace,monospace}a{color:#2563eb}' +
  'blockquote{margin:0 0 0 4px;padding-left:12px;border-left:3px solid #cbd5e1;color:#475569}';

export function frameDocument(html, { allowRemoteImages = false } = {}) {
  return (
    '<!doctype html><html><head><meta charset="utf-8">' +
    `<meta http-equiv="Content-Security-Policy" content="${framePolicy(allowRemoteImages)}">` +
    `<style>${FRAME_STYLE}</style></head><body>${html || ''}</body></html>`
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
