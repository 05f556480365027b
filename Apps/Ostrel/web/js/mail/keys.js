// The keyboard: which action a key press asks for where the user is. Pure:
// the page passes the event's key and modifiers and where the focus is.
//
// context: {typing: focus is in a text field, composing: the composer is
// open, dialog: a dialog is open, list: focus is in the message list}

const CTRL = {
  n: 'compose',
  r: 'reply',
  R: 'replyAll',
  l: 'forward',
  f: 'search',
  k: 'search',
  a: 'selectAll',
  u: 'viewSource',
  e: 'exportEml',
};

const PLAIN = {
  c: 'compose',
  r: 'reply',
  a: 'replyAll',
  f: 'forward',
  '/': 'search',
  j: 'next',
  k: 'previous',
  ArrowDown: 'next',
  ArrowUp: 'previous',
  Home: 'first',
  End: 'last',
  Enter: 'open',
  o: 'open',
  x: 'toggleSelect',
  s: 'toggleStar',
  m: 'toggleRead',
  I: 'markRead',
  U: 'markUnread',
  Delete: 'delete',
  '#': 'delete',
  '!': 'spam',
  v: 'move',
  t: 'toggleTodo',
  q: 'quickReply',
  '?': 'help',
  F5: 'sync',
};

export function resolveKey(event, context = {}) {
  const ctrl = !!(event.ctrlKey || event.metaKey);
  const key = event.key;
  if (key === 'Escape') return 'escape';
  if (context.composing) {
    if (ctrl && key === 'Enter') return 'send';
    if (ctrl && (key === 'n' || key === 'N')) return 'compose';
    if (ctrl && (key === 's' || key === 'S')) return 'saveDraft';
    return null;
  }
  if (context.dialog) return null;
  if (key === 'F5') return 'sync';
  if (ctrl && !event.altKey) {
    if (key === 'Enter') return null;
    const action = CTRL[event.shiftKey ? key.toUpperCase() : key.toLowerCase()];
    if (action === 'selectAll' && context.typing) return null;
    return action || null;
  }
  if (context.typing || event.altKey) return null;
  if (key === 'Delete' && event.shiftKey) return 'deleteForever';
  if (event.shiftKey && (key === 'ArrowDown' || key === 'ArrowUp' || key === 'J' || key === 'K'))
    return key === 'ArrowDown' || key === 'J' ? 'extendNext' : 'extendPrevious';
  if ((key === 'Enter' || key === 'o') && !context.list) return null;
  return PLAIN[key] || null;
}

// The shortcut list of the help dialog: [keys, Chinese label].
export const SHORTCUTS = [
  ['C / Ctrl+N', '写邮件'],
  ['R / Ctrl+R', '回复'],
  ['A / Ctrl+Shift+R', '全部回复'],
  ['F / Ctrl+L', '转发'],
  ['Q', '快速回复'],
  ['Ctrl+Enter', '发送'],
  ['Ctrl+S', '保存草稿'],
  ['/ / Ctrl+F', '搜索'],
  ['J / ↓, K / ↑', '下一封 / 上一封'],
  ['Shift+↓ / Shift+↑', '扩展选择'],
  ['X', '选择'],
  ['Ctrl+A', '全选'],
  ['Enter / O', '打开'],
  ['S', '星标'],
  ['M', '已读 / 未读'],
  ['Delete / #', '删除'],
  ['Shift+Delete', '彻底删除'],
  ['!', '标为垃圾邮件'],
  ['V', '移动到'],
  ['T', '待办'],
  ['Ctrl+U', '查看源码'],
  ['F5', '收取全部'],
  ['Esc', '关闭'],
  ['?', '快捷键'],
];
