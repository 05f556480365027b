// The reading frame: the message HTML stays in a frame without scripts,
// remote images load only when asked for, and only web and mail links
// leave it. The page never puts markup into its own document.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { escapeHtml } from '../../../../Apps/Ostrel/web/js/core/format.js';
import { frameDocument, framePolicy, linkAction, proportionRules, textDocument } from '../../../../Apps/Ostrel/web/js/mail/reader-frame.js';
import { bareWindow } from '../../../node/page-dom.mjs';

const { DOMParser } = bareWindow();
globalThis.DOMParser = DOMParser;

const web = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../../../Apps/Ostrel/web');

test('the frame policy allows no scripts, and remote images only when asked', () => {
  const blocked = framePolicy(false);
  assert.match(blocked, /default-src 'none'/);
  assert.match(blocked, /img-src data:;/);
  assert.doesNotMatch(blocked, /script-src|https:/);
  assert.match(framePolicy(true), /img-src data: https: http:;/);
  const doc = frameDocument('<p>hi</p>');
  assert.ok(doc.indexOf('Content-Security-Policy') < doc.indexOf('<p>hi</p>'), 'the policy comes before the content');
  assert.match(frameDocument('<img src="https://x.test/a.png">', { allowRemoteImages: true }), /img-src data: https: http:/);
});

test('an image with a declared size in pixels gets its proportions, matched by what declared them', () => {
  const cases = [
    ['<img width="1000" height="200">', 'img[width="1000"][height="200"]:not([style]){aspect-ratio:1000/200;height:auto!important}'],
    ['<img data-blocked-src="1" width=" 1000px" height="200">', 'img[width=" 1000px"][height="200"]:not([style]){aspect-ratio:1000/200;height:auto!important}'],
    ['<img style="width:1000px;height:200px">', 'img:not([width]):not([height])[style="width:1000px;height:200px"]{aspect-ratio:1000/200;height:auto!important}'],
    ['<img width="10" height="4" style="width:600px">', 'img[width="10"][height="4"][style="width:600px"]{aspect-ratio:600/4;height:auto!important}'],
    ['<img width="5" height="2"><p><img width="5" height="2"></p>', 'img[width="5"][height="2"]:not([style]){aspect-ratio:5/2;height:auto!important}'],
    ['<img width="300">', ''],
    ['<img width="100%" height="200">', ''],
    ['<img width="600" height="0">', ''],
    ['<img width="600" style="height:50%" height="80">', ''],
    ['<p>no picture</p>', ''],
  ];
  for (const [html, rules] of cases) assert.equal(proportionRules(html), rules, html);
});

test('a rule never leaves the frame’s style element', () => {
  const html = '<img width="3" height="1" title="t" style="font-family:&quot;a\\&quot;</style><p id=out>&#10;">';
  const doc = new DOMParser().parseFromString(frameDocument(html), 'text/html');
  assert.equal(doc.querySelectorAll('style').length, 1);
  assert.deepEqual([...doc.body.querySelectorAll('*')].map((e) => e.tagName), ['IMG']);
  const style = doc.querySelector('style').textContent;
  const rule = style.slice(style.lastIndexOf('img[width="3"]'));
  assert.ok(rule.endsWith('{aspect-ratio:3/1;height:auto!important}'), rule);
  assert.equal(doc.querySelectorAll(rule.slice(0, rule.indexOf('{'))).length, 1, 'the rule names the image');
});

test('plain text is escaped', () => {
  assert.equal(escapeHtml('<script>&"'), '&lt;script&gt;&amp;&quot;');
  assert.match(textDocument('a <b> & c'), /<pre>a &lt;b&gt; &amp; c<\/pre>/);
});

test('links: web and mail links leave the frame, anything else does nothing', () => {
  const cases = [
    ['https://example.org/x', { kind: 'url', href: 'https://example.org/x' }],
    ['HTTP://example.org', { kind: 'url', href: 'http://example.org' }],
    ['  mailto:a@x.cn?subject=Hi', { kind: 'mailto', href: 'mailto:a@x.cn?subject=Hi' }],
    ['javascript:alert(1)', null],
    ['file:///etc/passwd', null],
    ['data:text/html,x', null],
    ['#top', null],
    ['', null],
  ];
  for (const [href, action] of cases) assert.deepEqual(linkAction(href), action, href);
});

test('the reader shows the message in a sandboxed frame without scripts', () => {
  const reader = fs.readFileSync(path.join(web, 'js/mail/reader.js'), 'utf8');
  const sandbox = /sandbox: '([^']*)'/.exec(reader);
  assert.ok(sandbox, 'the frame has a sandbox');
  assert.ok(!sandbox[1].includes('allow-scripts'), 'no scripts in the frame');
  assert.ok(!/allow-(top-navigation|popups|forms)/.test(sandbox[1]));
  assert.match(reader, /srcdoc\s*=/);
});

function sources(dir) {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const p = path.join(dir, e.name);
    return e.isDirectory() ? sources(p) : e.name.endsWith('.js') ? [p] : [];
  });
}

test('no module writes markup into the page', () => {
  for (const file of sources(path.join(web, 'js'))) {
    const text = fs.readFileSync(file, 'utf8');
    assert.doesNotMatch(text, /\.(innerHTML|outerHTML)\s*=|insertAdjacentHTML|document\.write|createContextualFragment/, file);
  }
  const html = fs.readFileSync(path.join(web, 'index.html'), 'utf8');
  assert.match(html, /script-src 'self';/);
  assert.doesNotMatch(html, /unsafe-eval|<script>[^<]/);
});
