// Completion of the address being typed in a to/cc/bcc field, from the
// contacts: the piece of the field around the caret, the contacts that
// match it best, and the field with the chosen one put in its place.

import { emailsOf, formatAddress, parseAddress } from '../core/format.js';

const SEPARATOR = /[,;]/;

// The address piece the caret is in: {start, end, text} (text trimmed,
// start at its first character).
export function currentToken(value, caret) {
  const text = String(value || '');
  const at = Math.max(0, Math.min(caret === undefined ? text.length : caret, text.length));
  let start = at;
  while (start > 0 && !SEPARATOR.test(text[start - 1])) start--;
  let end = at;
  while (end < text.length && !SEPARATOR.test(text[end])) end++;
  while (start < end && /\s/.test(text[start])) start++;
  return { start, end, text: text.slice(start, end).trim() };
}

// Scripts written without spaces between words: there a name may match
// from any character (芳 finds 王芳).
const UNSPACED = /^[\u3040-\u30ff\u3400-\u9fff\uf900-\ufaff\uac00-\ud7af]/;

// A contact matches at the start of its address, of its name or of a word
// of either, never merely somewhere inside its address: "ann@example.org"
// is not joann@example.org, nor "fang@corp.example" wang.fang@corp.example.
// Typed text with an at sign names an address from its start. The address
// or the name typed whole ranks first, so that Enter keeps that address or
// takes that person rather than a longer one that starts with it.
function rank(contact, query) {
  const email = String(contact.email || '').toLowerCase();
  const name = String(contact.name || '').trim().toLowerCase();
  if (email === query || name === query) return 0;
  if (email.startsWith(query) || name.startsWith(query)) return 1;
  if (name.split(/[\s._-]+/).some((word) => word.startsWith(query))) return 2;
  if (!query.includes('@') && email.split(/[@._+-]+/).some((word) => word.startsWith(query))) return 3;
  if (UNSPACED.test(query) && name.includes(query)) return 4;
  return -1;
}

// Whether the piece typed may already be a whole address: an at sign with
// a host after it ("fang@corp.example", "root@localhost", or with a name in
// front). A host needs no dot, so no text after the at sign proves the
// address unfinished; only a choice the user makes replaces it.
export function mayBeWholeAddress(text) {
  return /^[^\s@<>,;"]+@[^\s@<>,;"]+$/.test(parseAddress(text).email);
}

// Up to `limit` contacts for the typed piece, best first: the address or
// the name itself, a match at the start of the address or the name, of a name word,
// of an address word; then VIPs, then the ones written to most. Addresses
// already in the field (exclude) and contacts without an address are left
// out.
export function suggest(query, contacts, { exclude = [], limit = 8 } = {}) {
  const q = String(query || '').trim().toLowerCase();
  if (!q) return [];
  const skip = new Set(exclude.map((e) => e.toLowerCase()));
  const seen = new Set();
  const scored = [];
  for (const contact of contacts || []) {
    const email = String(contact.email || '').trim();
    const key = email.toLowerCase();
    if (!email || skip.has(key) || seen.has(key)) continue;
    const score = rank(contact, q);
    if (score < 0) continue;
    seen.add(key);
    scored.push({ contact, score });
  }
  scored.sort(
    (a, b) =>
      a.score - b.score ||
      (b.contact.isVip ? 1 : 0) - (a.contact.isVip ? 1 : 0) ||
      (b.contact.interactionCount || 0) - (a.contact.interactionCount || 0) ||
      String(a.contact.name || a.contact.email).localeCompare(String(b.contact.name || b.contact.email)),
  );
  return scored.slice(0, limit).map(({ contact }) => ({
    name: contact.name || '',
    email: String(contact.email).trim(),
    label: formatAddress(contact.name, String(contact.email).trim()),
  }));
}

// The addresses in the field other than the piece being typed.
export function otherAddresses(value, caret) {
  const token = currentToken(value, caret);
  const text = String(value || '');
  return emailsOf(text.slice(0, token.start) + text.slice(token.end));
}

// The field with the piece at the caret replaced by the suggestion and a
// separator, and the caret after it.
export function applySuggestion(value, caret, suggestion) {
  const text = String(value || '');
  const token = currentToken(text, caret);
  const before = text.slice(0, token.start);
  const rest = text.slice(token.end).replace(/^\s*[,;]?\s*/, '');
  const inserted = formatAddress(suggestion.name, suggestion.email) + ', ';
  return { value: before + inserted + rest, caret: before.length + inserted.length };
}
