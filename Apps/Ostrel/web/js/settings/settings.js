// The settings dialog: language ("i18n.setLang"), the desktop settings
// ("em.desktopSettings", "em.saveDesktopSettings": close to the tray,
// start with the session), the page's own choices (sync on start and every
// few minutes, new-mail notices, theme), the update check ("app.checkUpdate") and the program's
// folders ("app.info", "app.reveal").

import { h } from '../core/dom.js';
import { openDialog } from '../shell/dialog.js';
import { applyTheme } from './theme.js';
import { prefs } from './prefs.js';

// The intervals of the automatic sync the settings offer, in minutes.
const SYNC_EVERY = [2, 5, 10, 15, 30];

export function mountSettings(app) {
  const { client, t, i18n } = app;

  function row(label, control) {
    return h('label.setting', h('span', label), control);
  }

  async function checkUpdate(box) {
    box.textContent = t('正在检查更新…');
    const answer = await client.call('app.checkUpdate', { lang: i18n.english() ? 'en' : '' });
    box.replaceChildren();
    if (!answer.checkedOk) {
      box.append(t('无法连接更新服务器，当前版本 {v}', { v: answer.currentVersion || '' }));
    } else if (answer.hasUpdate) {
      box.append(
        h('strong', t('有新版本 {v}', { v: answer.latestVersion })),
        answer.notes ? h('p', answer.notes) : null,
        h('button.link', { type: 'button', onclick: () => app.notifier.run(box, () => client.call('app.openUrl', { url: answer.downloadUrl })) }, t('前往下载')),
      );
    } else {
      box.append(t('已是最新版本 {v}', { v: answer.currentVersion || answer.latestVersion || '' }));
    }
  }

  async function open() {
    const [desktop, info] = await Promise.all([client.call('em.desktopSettings'), client.call('app.info')]);
    const lang = h(
      'select#set-lang',
      { name: 'lang' },
      h('option', { value: 'zh-CN' }, t('跟随系统')),
      h('option', { value: 'zh' }, '中文'),
      h('option', { value: 'en' }, 'English'),
    );
    lang.value = i18n.lang() === 'zh' ? 'zh' : i18n.lang() === 'en' ? 'en' : 'zh-CN';
    const tray = h('input#set-tray', { type: 'checkbox', checked: !!desktop.closeToTray });
    const auto = h('input#set-autostart', { type: 'checkbox', checked: !!desktop.autoStart });
    const syncStart = h('input#set-syncstart', { type: 'checkbox', checked: !!prefs.get('syncOnStart') });
    const notify = h('input#set-notify', { type: 'checkbox', checked: !!prefs.get('notifyNewMail') });
    const every = h('select#set-sync-every', h('option', { value: '0' }, t('不自动收取')), SYNC_EVERY.map((n) => h('option', { value: String(n) }, t('每 {n} 分钟', { n }))));
    every.value = String(prefs.get('syncEveryMinutes'));
    const theme = h('select#set-theme', h('option', { value: 'auto' }, t('跟随系统')), h('option', { value: 'light' }, t('浅色')), h('option', { value: 'dark' }, t('深色')));
    theme.value = prefs.get('theme');
    const update = h('div.update-box', { 'aria-live': 'polite' });
    const folder = (label, path) =>
      h('div.folder-row', h('span', label), h('code', path), h('button.link', { type: 'button', onclick: () => app.notifier.run(update, () => client.call('app.reveal', { path })) }, t('打开')));

    const saveDesktop = () => app.notifier.run(tray, () => client.call('em.saveDesktopSettings', { closeToTray: tray.checked, autoStart: auto.checked }));
    tray.addEventListener('change', saveDesktop);
    auto.addEventListener('change', saveDesktop);
    syncStart.addEventListener('change', () => prefs.set('syncOnStart', syncStart.checked));
    notify.addEventListener('change', () => prefs.set('notifyNewMail', notify.checked));
    every.addEventListener('change', () => {
      prefs.set('syncEveryMinutes', Number(every.value));
      app.sync.schedule();
    });
    theme.addEventListener('change', () => {
      prefs.set('theme', theme.value);
      applyTheme(theme.value);
    });
    lang.addEventListener('change', () =>
      app.notifier.run(lang, async () => {
        i18n.setBundle(await client.call('i18n.setLang', { lang: lang.value }));
        dialog.close();
        open();
      }),
    );

    const dialog = openDialog({
      t,
      title: t('设置'),
      wide: true,
      body: h(
        'div.settings',
        h('h3', t('常规')),
        row(t('语言'), lang),
        row(t('外观|主题'), theme),
        h('h3', t('桌面')),
        row(t('关闭窗口时最小化到托盘'), tray),
        row(t('登录时启动'), auto),
        row(t('新邮件提醒'), notify),
        row(t('启动时收取邮件'), syncStart),
        row(t('自动收取邮件'), every),
        h('h3', t('关于')),
        h('p', `${info.name} ${info.version} (${info.build})`),
        folder(t('数据目录'), info.dataRootDir),
        folder(t('附件目录'), info.attachmentCacheDir),
        folder(t('导出目录'), info.emlExportDir),
        h('div.update-row', h('button#check-update', { type: 'button', onclick: (e) => app.notifier.run(e.currentTarget, () => checkUpdate(update)) }, t('检查更新')), update),
      ),
      buttons: [{ label: t('关闭'), primary: true, onclick: () => dialog.close() }],
    });
  }

  return { open: () => app.notifier.run(null, open) };
}
