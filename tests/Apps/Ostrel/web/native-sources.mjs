// The native side's texts, read from its sources: every C++ string literal
// (adjacent literals joined, comments skipped) that holds a Chinese
// character, with the file it stands in.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../../..');
const han = /[\u3400-\u9fff\uff00-\uffef\u3000-\u303f]/;

const ESCAPES = { n: '\n', t: '\t', r: '\r', '"': '"', "'": "'", '\\': '\\', 0: '\0' };

// The literals of one C++ source, in order.
export function cppLiterals(source) {
  const out = [];
  let i = 0;
  let pending = null; // a literal that the next one may continue
  const flush = () => {
    if (pending !== null) out.push(pending);
    pending = null;
  };
  while (i < source.length) {
    const c = source[i];
    if (c === '/' && source[i + 1] === '/') {
      i = source.indexOf('\n', i);
      if (i < 0) break;
    } else if (c === '/' && source[i + 1] === '*') {
      i = source.indexOf('*/', i + 2) + 2;
      if (i < 2) break;
    } else if (c === '"') {
      let text = '';
      i++;
      while (i < source.length && source[i] !== '"') {
        if (source[i] === '\\') {
          text += ESCAPES[source[i + 1]] ?? source[i + 1];
          i += 2;
        } else text += source[i++];
      }
      i++;
      pending = (pending ?? '') + text;
    } else if (c === "'") {
      flush();
      i = source.indexOf("'", i + (source[i + 1] === '\\' ? 3 : 2)) + 1;
    } else {
      if (!/\s/.test(c)) flush();
      i++;
    }
  }
  flush();
  return out;
}

function files(dir) {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const p = path.join(dir, e.name);
    return e.isDirectory() ? files(p) : /\.(cpp|h)$/.test(e.name) ? [p] : [];
  });
}

// {file (relative to the repo), text} for every Chinese literal under the
// given folders and files.
export function nativeTexts(places) {
  const out = [];
  for (const place of places) {
    const full = path.join(root, place);
    for (const file of fs.statSync(full).isDirectory() ? files(full) : [full]) {
      for (const text of cppLiterals(fs.readFileSync(file, 'utf8'))) if (han.test(text)) out.push({ file: path.relative(root, file), text });
    }
  }
  return out;
}
