// The account form's model: the fields of "em.saveAccount" and
// "em.testAccount", a preset ("em.autoDetectProvider", "em.providers")
// laid over them, the ports each security mode usually takes, and the
// checks before a test or a save. Pure: no page, no bridge.

export const SECURITY = [
  [0, 'SSL/TLS'],
  [1, 'STARTTLS'],
  [2, '不加密'],
];
export const SASL = [
  [0, 'PLAIN'],
  [1, 'LOGIN'],
  [2, 'CRAM-MD5'],
  [3, 'SCRAM-SHA-256'],
  [4, 'XOAUTH2'],
];
export const PROXIES = [
  [0, '不使用代理'],
  [1, 'SOCKS5'],
  [2, 'HTTP CONNECT'],
  [3, 'SOCKS4a'],
];

export const EMPTY_ACCOUNT = {
  id: '',
  email: '',
  displayName: '',
  providerId: '',
  avatarColor: '#2563eb',
  recvProto: 0,
  recvHost: '',
  recvPort: 993,
  recvSecurity: 0,
  smtpHost: '',
  smtpPort: 465,
  smtpSecurity: 0,
  saslMech: 0,
  username: '',
  passwordOrToken: '',
  proxyType: 0,
  proxyHost: '',
  proxyPort: 0,
  proxyUser: '',
  proxyPassword: '',
  keepCopyOnServer: true,
  allowInsecureTls: false,
  signatureText: '',
};

const NUMBERS = ['recvProto', 'recvPort', 'recvSecurity', 'smtpPort', 'smtpSecurity', 'saslMech', 'proxyType', 'proxyPort'];
const BOOLEANS = ['keepCopyOnServer', 'allowInsecureTls'];

// The form's values from a bootstrap account (its secrets are never
// there: empty secret fields keep the stored ones on a test).
export function fromAccount(account) {
  const out = { ...EMPTY_ACCOUNT };
  for (const key of Object.keys(EMPTY_ACCOUNT)) if (account && key in account) out[key] = account[key];
  out.passwordOrToken = '';
  out.proxyPassword = '';
  return out;
}

// The command arguments from the form's values: numbers as numbers,
// booleans as booleans, texts trimmed (secrets as typed).
export function toArgs(values) {
  const out = {};
  for (const key of Object.keys(EMPTY_ACCOUNT)) {
    const v = values[key];
    if (NUMBERS.includes(key)) out[key] = Number(v) || 0;
    else if (BOOLEANS.includes(key)) out[key] = !!v;
    else if (key === 'passwordOrToken' || key === 'proxyPassword') out[key] = v === undefined ? '' : String(v);
    else out[key] = v === undefined || v === null ? '' : String(v).trim();
  }
  return out;
}

// The values with a provider preset's servers laid over them.
export function applyPreset(values, preset) {
  if (!preset) return values;
  const out = { ...values };
  for (const key of ['recvProto', 'recvHost', 'recvPort', 'recvSecurity', 'smtpHost', 'smtpPort', 'smtpSecurity', 'saslMech']) {
    if (preset[key] !== undefined && preset[key] !== '') out[key] = preset[key];
  }
  if (preset.id) out.providerId = preset.id;
  return out;
}

// The usual port of a receive protocol and security mode, and of SMTP.
export function receivePort(proto, security) {
  if (Number(proto) === 1) return Number(security) === 0 ? 995 : 110;
  return Number(security) === 0 ? 993 : 143;
}

export function smtpPort(security) {
  const s = Number(security);
  return s === 0 ? 465 : s === 1 ? 587 : 25;
}

// A port still at the usual value of the old mode follows the new one;
// one the user typed stays.
export function followPort(current, oldUsual, newUsual) {
  return Number(current) === Number(oldUsual) || !current ? newUsual : Number(current);
}

// The first problem (a Chinese key) that stops a test or a save, or ''.
export function accountProblem(values) {
  const email = String(values.email || '').trim();
  if (!email) return '邮箱地址不能为空';
  if (!/^[^@\s]+@[^@\s]+\.[^@\s]+$/.test(email)) return '邮箱地址格式不正确';
  if (!String(values.recvHost || '').trim()) return '请填写收信服务器';
  if (!String(values.smtpHost || '').trim()) return '请填写发信服务器';
  for (const key of ['recvPort', 'smtpPort']) {
    const port = Number(values[key]);
    if (!Number.isInteger(port) || port < 1 || port > 65535) return '端口必须在 1 到 65535 之间';
  }
  if (Number(values.proxyType) !== 0) {
    const port = Number(values.proxyPort);
    if (!String(values.proxyHost || '').trim() || !Number.isInteger(port) || port < 1 || port > 65535) return '请填写代理服务器和端口';
  }
  return '';
}
