// Mail rules: the list ("em.rules"), add, edit and delete ("em.saveRule",
// "em.deleteRule"), and running them over the mail now ("em.applyRules").

import { clear, h } from '../core/dom.js';
import { formDialog, openDialog } from '../shell/dialog.js';
import { folderLabel } from '../shell/sidebar.js';
import { deleteButton, readRecord, recordForm } from './record-form.js';

const FIELD_NAMES = { FROM: '发件人', TO: '收件人', SUBJECT: '主题', BODY: '正文', HAS_ATTACHMENT: '带附件' };
const OP_NAMES = { CONTAINS: '包含', REGEX: '正则表达式' };

export const ruleList = (answer) => (Array.isArray(answer) ? answer : (answer && answer.rules) || []);

function fields(app) {
  const boot = app.store.state.boot || {};
  // Each folder as the sidebar and the Move dialog name it.
  const folders = [['', app.t('不移动')]].concat((boot.folders || []).map((f) => [f.id, folderLabel(f, app.i18n)]));
  const tags = [['', '不加标签']].concat((boot.tags || []).map((tag) => [tag.id, tag.name]));
  return [
    { name: 'name', label: '规则名称' },
    { name: 'enabled', label: '启用', type: 'checkbox' },
    { name: 'condField', label: '条件字段', type: 'select', options: [['FROM', '发件人'], ['TO', '收件人'], ['SUBJECT', '主题'], ['BODY', '正文'], ['HAS_ATTACHMENT', '带附件']] },
    { name: 'condOp', label: '匹配方式', type: 'select', options: [['CONTAINS', '包含'], ['REGEX', '正则表达式']] },
    { name: 'condValue', label: '条件内容' },
    { name: 'actionMoveFolder', label: '移动到', type: 'select', options: folders, shownLabels: true },
    { name: 'actionAddTag', label: '添加标签', type: 'select', options: tags },
    { name: 'actionMarkRead', label: '标为已读', type: 'checkbox' },
    { name: 'actionMarkStarred', label: '加星标', type: 'checkbox' },
    { name: 'actionSetTodo', label: '设为待办', type: 'checkbox' },
    { name: 'stopProcessing', label: '匹配后不再执行后续规则', type: 'checkbox' },
  ];
}

export function mountRules(app) {
  const { client, t } = app;

  function edit(rule, done) {
    const list = fields(app);
    const form = recordForm(list, rule || { enabled: true, condField: 'FROM', condOp: 'CONTAINS' }, t);
    formDialog({
      t,
      notifier: app.notifier,
      title: rule ? t('编辑规则') : t('新建规则'),
      body: form,
      save: async () => {
        const record = readRecord(form, list, rule ? { ...rule } : {});
        if (!record.condValue.trim() && record.condField !== 'HAS_ATTACHMENT') throw new Error(t('请填写条件内容'));
        done(ruleList(await client.call('em.saveRule', record)));
      },
    });
  }

  function open() {
    const list = h('div.record-list', { role: 'list' });
    const draw = (rules) => {
      clear(list);
      if (!rules.length) list.append(h('p', t('没有规则')));
      for (const r of rules) {
        list.append(
          h(
            'div.record-row',
            { role: 'listitem', dataset: { rule: r.id } },
            h('span.rule-state', r.enabled ? '●' : '○'),
            h('div.record-text', h('strong', r.name || r.id), h('span', [t(FIELD_NAMES[r.condField] || r.condField), t(OP_NAMES[r.condOp] || r.condOp), r.condValue, t('命中 {n} 次', { n: r.hitCount || 0 })].filter(Boolean).join(' · '))),
            h('button', { type: 'button', onclick: () => edit(r, draw) }, t('编辑')),
            deleteButton(app, t('删除规则'), t('删除规则“{name}”？', { name: r.name || r.id }), async () => draw(ruleList(await client.call('em.deleteRule', { id: r.id })))),
          ),
        );
      }
    };
    openDialog({
      t,
      title: t('收发规则'),
      wide: true,
      body: list,
      buttons: [
        {
          label: t('立即执行'),
          onclick: (e) =>
            app.notifier.run(e.currentTarget, async () => {
              const answer = await client.call('em.applyRules', { folderId: 'ALL' });
              draw(ruleList(answer.rules));
              app.actions.setBoot(answer.bootstrap);
              app.actions.messagesChanged([], 'RULES');
              app.notifier.info(t('规则命中 {n} 封邮件', { n: answer.hitMessages }));
            }),
        },
        { label: t('新建规则'), primary: true, onclick: () => edit(null, draw) },
      ],
    });
    app.notifier.run(list, async () => draw(ruleList(await client.call('em.rules'))));
  }

  return { open };
}
