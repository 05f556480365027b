// The page: lists the INBOX, shows a message, composes and sends, through
// the native bridge (window.zorva).
'use strict';

const $ = (id) => document.getElementById(id);
const state = { bootstrap: null, items: [], selected: -1 };

function call(method, args) {
  return window.zorva.invoke(method, args || {}).catch((e) => {
    showStatus((e.code ? e.code + ': ' : '') + e.message);
    throw e;
  });
}

function showStatus(text) {
  $('status').textContent = text;
}

function showIssues(issues) {
  const list = $('issues');
  list.textContent = '';
  const lines = Array.isArray(issues) ? issues : issues ? String(issues).split('\n') : [];
  for (const line of lines.filter(Boolean)) {
    const li = document.createElement('li');
    li.textContent = typeof line === 'string' ? line : JSON.stringify(line);
    list.appendChild(li);
  }
  list.hidden = list.children.length === 0;
}

function defaultAccount() {
  const accounts = (state.bootstrap && state.bootstrap.accounts) || [];
  return accounts.length ? accounts[0].id : '';
}

async function start() {
  let boot = await call('em.bootstrap');
  if (!boot || !Array.isArray(boot.accounts) || boot.accounts.length === 0) {
    boot = await call('em.resetDemo');
  }
  state.bootstrap = boot;
  showIssues(boot && boot.storeIssues);
  await refresh();
  call('win.ready').catch(() => {});
  await takeLaunchActions();
}

// What the program was handed (a mailto: link from a second launch, a tray
// command, an .eml file) waits in the bridge until the page takes it.
async function takeLaunchActions() {
  for (;;) {
    const a = await call('em.popPendingLaunchAction');
    if (!a || !a.hasAction) return;
    if (a.type === 'mailto') composeMailto(a.raw);
    else if (a.type === 'tray' && a.command === 'compose') compose();
    else if (a.type === 'tray' && a.command === 'sync') await syncNow();
    else if (a.type === 'eml') await refresh();
  }
}

function decoded(text) {
  try {
    return decodeURIComponent(text);
  } catch (e) {
    return text;
  }
}

// "mailto:a@x,b@x?subject=...&body=...": recipients and the fields asked.
function composeMailto(raw) {
  const rest = String(raw).replace(/^mailto:/i, '');
  const q = rest.indexOf('?');
  compose();
  $('to').value = decoded(q < 0 ? rest : rest.slice(0, q));
  const fields = q < 0 ? [] : rest.slice(q + 1).split('&');
  for (const field of fields) {
    const eq = field.indexOf('=');
    const key = (eq < 0 ? field : field.slice(0, eq)).toLowerCase();
    const value = eq < 0 ? '' : decoded(field.slice(eq + 1));
    if (key === 'subject') $('title').value = value;
    else if (key === 'body') $('text').value = value;
  }
  $(fields.length ? 'text' : 'title').focus();
}

async function syncNow() {
  const r = await call('em.syncAccount', { accountId: defaultAccount() });
  showStatus('新邮件 ' + ((r && r.newMailCount) || 0));
  await refresh();
}

async function refresh() {
  const r = await call('em.queryMessages', { folderId: 'INBOX', sortBy: 'DATE_DESC', limit: 100 });
  state.items = (r && r.items) || [];
  const list = $('list');
  list.textContent = '';
  state.items.forEach((m, i) => {
    const li = document.createElement('li');
    li.className = m.isRead ? '' : 'unread';
    const who = document.createElement('div');
    who.textContent = (m.fromName || m.fromAddr || '') + ' · ' + (m.subject || '');
    const snippet = document.createElement('div');
    snippet.className = 'snippet';
    snippet.textContent = m.snippet || '';
    li.append(who, snippet);
    li.addEventListener('click', () => open(i));
    list.appendChild(li);
  });
  select(state.items.length ? 0 : -1);
}

function select(index) {
  const rows = $('list').children;
  if (state.selected >= 0 && rows[state.selected]) rows[state.selected].classList.remove('selected');
  state.selected = index;
  if (index >= 0 && rows[index]) rows[index].classList.add('selected');
}

async function open(index) {
  const item = state.items[index];
  if (!item) return;
  select(index);
  const r = await call('em.messageDetail', { id: item.id, markRead: true, blockExternalImages: true });
  if (!r || !r.ok) {
    showStatus((r && r.error) || '');
    return;
  }
  $('composer').hidden = true;
  $('reader').hidden = false;
  $('subject').textContent = r.message.subject || '';
  $('from').textContent = (r.message.fromName || '') + ' <' + (r.message.fromAddr || '') + '>';
  // The display HTML stays in a sandbox without scripts.
  $('body').srcdoc = r.message.sanitizedHtml || '';
  $('list').children[index].classList.remove('unread');
}

function compose() {
  $('reader').hidden = true;
  $('composer').hidden = false;
  $('to').focus();
}

async function send() {
  const text = $('text').value;
  const html = '<p>' + text.replace(/[&<>"]/g, (c) => '&#' + c.charCodeAt(0) + ';').replace(/\n/g, '<br>') + '</p>';
  showStatus('');
  await call('em.sendMail', {
    accountId: defaultAccount(),
    toList: $('to').value,
    subject: $('title').value,
    textBody: text,
    htmlBody: html,
  });
  showStatus('已发送');
  $('composer').reset();
  $('composer').hidden = true;
  $('reader').hidden = false;
}

document.addEventListener('keydown', (e) => {
  const ctrl = e.ctrlKey || e.metaKey;
  if (ctrl && e.key === 'Enter' && !$('composer').hidden) {
    e.preventDefault();
    send().catch(() => {});
  } else if (ctrl && (e.key === 'n' || e.key === 'N')) {
    e.preventDefault();
    compose();
  } else if (ctrl && (e.key === 'r' || e.key === 'R')) {
    e.preventDefault();
    refresh().catch(() => {});
  } else if (!$('composer').hidden || ctrl) {
    return;
  } else if (e.key === 'ArrowDown' || e.key === 'j') {
    select(Math.min(state.selected + 1, state.items.length - 1));
  } else if (e.key === 'ArrowUp' || e.key === 'k') {
    select(Math.max(state.selected - 1, 0));
  } else if (e.key === 'Enter') {
    open(state.selected).catch(() => {});
  }
});
window.zorva.on('ostrel.launchPending', () => takeLaunchActions().catch(() => {}));
$('refresh').addEventListener('click', () => refresh().catch(() => {}));
$('compose').addEventListener('click', compose);
$('composer').addEventListener('submit', (e) => {
  e.preventDefault();
  send().catch(() => {});
});

start().catch(() => {});
