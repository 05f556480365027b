// Actions on messages: the local change is shown, and a change the mail
// server refused is an error that names the message and the server's words.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createBatch } from '../../../../Apps/Ostrel/web/js/mail/batch.js';

function appAnswering(answer) {
  const seen = { boot: null, changed: null };
  const app = {
    t: (text) => text,
    client: { call: async () => answer },
    actions: { setBoot: (boot) => (seen.boot = boot), messagesChanged: (ids, action) => (seen.changed = [ids, action]) },
  };
  return { batch: createBatch(app), seen };
}

test('a refused server action is an error after the local change', async () => {
  const { batch, seen } = appAnswering({
    ok: true,
    affected: 1,
    remoteFailed: 1,
    remoteErrors: [{ id: 'msg-7', subject: 'Quarterly', error: 'IMAP 复制或移动到 Archive 失败，原邮件未删除: [NOPERM] no' }],
    bootstrap: { folders: [] },
  });
  await assert.rejects(batch.update('MOVE_FOLDER', ['msg-7'], 'ARCHIVE'), (error) => {
    assert.match(error.message, /^服务器未执行这些操作，服务器上的邮件与本地已不一致: /);
    assert.match(error.message, /“Quarterly”: IMAP 复制或移动到 Archive 失败，原邮件未删除: \[NOPERM\] no$/);
    return true;
  });
  assert.deepEqual(seen.boot, { folders: [] }, 'the store changed locally all the same');
  assert.deepEqual(seen.changed, [['msg-7'], 'MOVE_FOLDER']);
});

test('an action the server took resolves with the count', async () => {
  const { batch } = appAnswering({ ok: true, affected: 2, remoteFailed: 0, remoteErrors: [], bootstrap: {} });
  assert.equal(await batch.update('STAR', ['a', 'b']), 2);
});
