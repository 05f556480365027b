// A mailto: link ("mailto:a@x,b@x?cc=c@x&subject=...&body=...") as the
// composer's fields; undecodable escapes are kept as written. A "+" is a
// plus, as in "bill+ietf@example.org": only "%20" is a space (RFC 6068;
// the "+" of HTML forms has no place here).

function decoded(text) {
  try {
    return decodeURIComponent(text);
  } catch (e) {
    return text;
  }
}

export function parseMailto(raw) {
  const rest = String(raw || '').trim().replace(/^mailto:/i, '');
  const q = rest.indexOf('?');
  const fields = { to: decoded(q < 0 ? rest : rest.slice(0, q)), cc: '', bcc: '', subject: '', body: '' };
  const query = q < 0 ? '' : rest.slice(q + 1);
  for (const pair of query.split('&')) {
    if (!pair) continue;
    const eq = pair.indexOf('=');
    const key = (eq < 0 ? pair : pair.slice(0, eq)).toLowerCase();
    const value = eq < 0 ? '' : decoded(pair.slice(eq + 1));
    if (key === 'to') fields.to = fields.to ? `${fields.to}, ${value}` : value;
    else if (key in fields) fields[key] = fields[key] && key !== 'subject' && key !== 'body' ? `${fields[key]}, ${value}` : value;
  }
  return fields;
}
