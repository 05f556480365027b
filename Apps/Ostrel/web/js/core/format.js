// Dates, sizes and addresses as the lists and the reader show them.

const pad = (n) => String(n).padStart(2, '0');

// A list date: the time for today, month and day this year, else the date.
export function shortDate(sec, now = Date.now()) {
  if (!sec) return '';
  const d = new Date(sec * 1000);
  const today = new Date(now);
  if (d.toDateString() === today.toDateString()) return `${pad(d.getHours())}:${pad(d.getMinutes())}`;
  if (d.getFullYear() === today.getFullYear()) return `${d.getMonth() + 1}-${pad(d.getDate())}`;
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

export function longDate(sec) {
  if (!sec) return '';
  const d = new Date(sec * 1000);
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${pad(d.getHours())}:${pad(d.getMinutes())}`;
}

// datetime-local input value <-> Unix seconds.
export function toLocalInput(sec) {
  if (!sec) return '';
  const d = new Date(sec * 1000);
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}T${pad(d.getHours())}:${pad(d.getMinutes())}`;
}

export function fromLocalInput(value) {
  const ms = Date.parse(value);
  return Number.isFinite(ms) ? Math.floor(ms / 1000) : 0;
}

export function size(bytes) {
  const n = Number(bytes) || 0;
  if (n < 1024) return `${n} B`;
  if (n < 1024 * 1024) return `${(n / 1024).toFixed(n < 10240 ? 1 : 0)} KB`;
  return `${(n / 1024 / 1024).toFixed(1)} MB`;
}

// RFC 2047 encoded words ("=?UTF-8?B?...?=", "=?UTF-8?Q?...?=") decoded
// for display; a word in a charset the engine does not know, or broken,
// stays as written.
export function decodeWords(text) {
  const joined = String(text || '').replace(/\?=\s+=\?/g, '?==?');
  return joined.replace(/=\?([^?]+)\?([bBqQ])\?([^?]*)\?=/g, (all, charset, kind, data) => {
    try {
      let bytes;
      if (kind.toUpperCase() === 'B') bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
      else {
        const raw = data.replace(/_/g, ' ').replace(/=([0-9a-fA-F]{2})/g, (m, hex) => String.fromCharCode(parseInt(hex, 16)));
        bytes = Uint8Array.from(raw, (c) => c.charCodeAt(0));
      }
      return new TextDecoder(charset, { fatal: true }).decode(bytes);
    } catch (e) {
      return all;
    }
  });
}

// Splits an address list ("A <a@x>, "B, C" <b@x>; c@x") at commas and
// semicolons outside quotes and angle brackets; trimmed, empty pieces
// dropped.
export function splitAddresses(text) {
  const out = [];
  let current = '';
  let quoted = false;
  let angle = 0;
  for (const c of String(text || '')) {
    if (c === '"') quoted = !quoted;
    else if (c === '<' && !quoted) angle++;
    else if (c === '>' && !quoted && angle > 0) angle--;
    if ((c === ',' || c === ';') && !quoted && angle === 0) {
      if (current.trim()) out.push(current.trim());
      current = '';
    } else {
      current += c;
    }
  }
  if (current.trim()) out.push(current.trim());
  return out;
}

// {name, email} of one address as written.
export function parseAddress(text) {
  const s = String(text || '').trim();
  const m = /^(.*?)<([^<>]*)>\s*$/.exec(s);
  if (m) return { name: m[1].trim().replace(/^"|"$/g, ''), email: m[2].trim() };
  return { name: '', email: s };
}

export function formatAddress(name, email) {
  if (!name || name === email) return email;
  // A name holding a character that means something in an address list
  // (a comment's parenthesis, a group's colon, a bracket) is quoted, or the
  // list would read another address out of it.
  if (!/[",;<>@()[\]:\\]/.test(name)) return `${name} <${email}>`;
  return `"${name.replace(/"/g, '').replace(/\\/g, '\\\\')}" <${email}>`;
}

// Bare addresses of a list, lower-cased.
export function emailsOf(text) {
  return splitAddresses(text)
    .map((a) => parseAddress(a).email.toLowerCase())
    .filter(Boolean);
}

const ESCAPES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };

// Text made safe to place in HTML, as text or in a quoted attribute.
export const escapeHtml = (text) => String(text || '').replace(/[&<>"']/g, (c) => ESCAPES[c]);
