// The command client: answers pass through; a rejection becomes a
// CommandError with the bridge's code; {ok:false} answers fail callOk.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { CommandError, createClient } from '../../../../Apps/Ostrel/web/js/core/bridge.js';

function fakeBridge(table) {
  const calls = [];
  const invoke = (method, args) => {
    calls.push([method, args]);
    const entry = table[method];
    if (entry instanceof Error) return Promise.reject(entry);
    return Promise.resolve(entry);
  };
  return { invoke, calls };
}

test('answers pass through with the arguments given (an empty object by default)', async () => {
  const bridge = fakeBridge({ 'em.bootstrap': { accounts: [] } });
  const client = createClient(bridge.invoke);
  assert.deepEqual(await client.call('em.bootstrap'), { accounts: [] });
  await client.call('em.bootstrap', { a: 1 });
  assert.deepEqual(bridge.calls, [['em.bootstrap', {}], ['em.bootstrap', { a: 1 }]]);
});

test('a rejection keeps its code and message; watchers see it', async () => {
  const refusal = Object.assign(new Error('附件超过 50 MB 大小限制'), { code: 'ETOOBIG' });
  const client = createClient(fakeBridge({ 'em.stageComposeAttachment': refusal, 'x.plain': new Error('boom') }).invoke);
  const seen = [];
  client.watch((event) => seen.push(`${event.method}:${event.phase}`));
  await assert.rejects(client.call('em.stageComposeAttachment'), (e) => e instanceof CommandError && e.code === 'ETOOBIG' && e.message === '附件超过 50 MB 大小限制' && e.method === 'em.stageComposeAttachment');
  await assert.rejects(client.call('x.plain'), (e) => e.code === 'EFAIL' && e.message === 'boom');
  assert.deepEqual(seen, ['em.stageComposeAttachment:start', 'em.stageComposeAttachment:error', 'x.plain:start', 'x.plain:error']);
});

test('callOk fails on an answer that reports ok false', async () => {
  const client = createClient(fakeBridge({ 'em.messageDetail': { ok: false, error: 'Message not found' }, 'em.rules': [] }).invoke);
  await assert.rejects(client.callOk('em.messageDetail', { id: 'x' }), /Message not found/);
  assert.deepEqual(await client.callOk('em.rules'), []);
});

test("callOk names the caller's failure when the answer gives no error, or is missing", async () => {
  const client = createClient(fakeBridge({ 'em.rawEml': { ok: false, eml: '' }, 'em.messageDetail': null }).invoke);
  const failure = { code: 'ERAW', message: '无法读取邮件源码' };
  await assert.rejects(client.callOk('em.rawEml', { id: 'x' }, failure), (e) => e instanceof CommandError && e.code === 'ERAW' && e.message === '无法读取邮件源码');
  await assert.rejects(client.callOk('em.messageDetail', { id: 'x' }, { code: 'EDETAIL', message: '无法打开邮件' }), (e) => e.code === 'EDETAIL' && e.message === '无法打开邮件');
});
