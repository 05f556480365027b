// What the program was handed (a mailto: link, an .eml file, a tray
// command, also from a second launch) waits in the bridge until the page
// takes it ("em.popPendingLaunchAction"); "ostrel.launchPending" says
// that something waits.

// An .eml file that went into a demo account: the demo workspace is not
// kept, so say how long the message shows and where its file stays.
export function noteDemoImport(app, answer) {
  if (answer && answer.demo) app.notifier.info(app.t('这封邮件导入到了演示账户：演示工作区不会保留，邮件只显示到程序关闭；下次启动时，它的文件原样保存在数据目录的 recovered 文件夹中。'), { sticky: true });
}

export function mountLaunch(app) {
  const { client } = app;
  let taking = null;

  async function takeAll() {
    for (;;) {
      const action = await client.call('em.popPendingLaunchAction');
      if (!action) return;
      // A refused .eml file says why; the queue may hold more after it.
      if (!action.hasAction && action.error) app.notifier.showError(null, { message: ['导入 .eml 失败', action.error].join(': ') });
      else if (!action.hasAction) return;
      else if (action.type === 'mailto') await app.actions.composeMailto(action.raw);
      else if (action.type === 'tray' && action.command === 'compose') await app.actions.compose();
      else if (action.type === 'tray' && action.command === 'sync') app.sync.syncAll().catch((error) => app.notifier.showError(null, error));
      else if (action.type === 'eml') {
        app.actions.setBoot(action.bootstrap);
        app.actions.openView({ accountId: '', folderId: 'INBOX' });
        app.actions.openMessage(action.msgId);
        noteDemoImport(app, action);
      }
    }
  }

  function take() {
    if (!taking) taking = takeAll().finally(() => (taking = null));
    return taking.catch((error) => app.notifier.showError(null, error));
  }

  window.zorva.on('ostrel.launchPending', take);
  return { take };
}
