// What the program was handed, taken by the page: every refusal of an
// .eml file is shown with its reason, and the actions queued after it still
// run.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mountLaunch } from '../../../../Apps/Ostrel/web/js/shell/launch.js';

function fakeApp(answers) {
  const shown = [], done = [];
  const handlers = {};
  globalThis.window = { zorva: { on: (name, handler) => (handlers[name] = handler) } };
  const app = {
    client: { call: async (method) => (method === 'em.popPendingLaunchAction' ? answers.shift() : undefined) },
    notifier: { showError: (where, error) => shown.push(error.message) },
    actions: {
      composeMailto: async (raw) => done.push(`mailto ${raw}`),
      compose: async () => done.push('compose'),
      setBoot: () => {},
      openView: () => {},
      openMessage: (id) => done.push(`open ${id}`),
    },
    sync: { syncAll: async () => done.push('sync') },
  };
  return { app, shown, done, handlers };
}

test('a refused .eml file is shown and the next action still runs', async () => {
  const { app, shown, done, handlers } = fakeApp([
    { hasAction: false, error: 'EML file is larger than 256 MiB' },
    { hasAction: true, type: 'eml', msgId: 'msg-7', bootstrap: {} },
    { hasAction: false, error: 'No valid RFC 5322 headers found in EML' },
    { hasAction: true, type: 'tray', command: 'compose' },
    { hasAction: false },
    { hasAction: true, type: 'tray', command: 'compose' },
  ]);
  mountLaunch(app);
  await handlers['ostrel.launchPending']();
  assert.deepEqual(shown, ['导入 .eml 失败: EML file is larger than 256 MiB', '导入 .eml 失败: No valid RFC 5322 headers found in EML']);
  // An answer without an action and without a reason ends the round.
  assert.deepEqual(done, ['open msg-7', 'compose']);
});

test('an .eml opened into a demo account says how long it shows', async () => {
  const { app, handlers } = fakeApp([
    { hasAction: true, type: 'eml', msgId: 'msg-8', demo: false, bootstrap: {} },
    { hasAction: true, type: 'eml', msgId: 'msg-9', demo: true, bootstrap: {} },
    { hasAction: false },
  ]);
  const notices = [];
  app.t = (text) => text;
  app.notifier.info = (text) => notices.push(text);
  mountLaunch(app);
  await handlers['ostrel.launchPending']();
  assert.equal(notices.length, 1);
  assert.match(notices[0], /演示账户.*recovered/);
});
