// Signatures: the list ("em.signaturesAndTemplates"), add, edit and delete
// ("em.saveSignature", "em.deleteSignature"). The signature's HTML is
// written as text here and shown as text; the composer puts it under the
// message.

import { clear, h } from '../core/dom.js';
import { formDialog, openDialog } from '../shell/dialog.js';
import { deleteButton, fieldChanged, readRecord, recordForm } from './record-form.js';
import { htmlToText } from '../mail/compose.js';
import { textToHtml } from '../mail/compose-model.js';

const FIELDS = [
  { name: 'name', label: '名称' },
  { name: 'roleTitle', label: '职位' },
  { name: 'company', label: '公司' },
  { name: 'text', label: '签名内容', type: 'textarea', rows: 5 },
  { name: 'isDefaultNew', label: '新邮件默认使用', type: 'checkbox' },
  { name: 'isDefaultReply', label: '回复默认使用', type: 'checkbox' },
];

export const signatureList = (answer) => (answer && answer.signatures) || [];

export function mountSignatures(app) {
  const { client, t } = app;

  function edit(sig, done) {
    const form = recordForm(FIELDS, sig ? { ...sig, text: htmlToText(sig.htmlContent) } : {}, t);
    formDialog({
      t,
      notifier: app.notifier,
      title: sig ? t('编辑签名') : t('新建签名'),
      body: form,
      save: async () => {
        const record = readRecord(form, FIELDS, { id: sig ? sig.id : '' });
        if (!record.name.trim()) throw new Error(t('名称不能为空'));
        // The text is the HTML as words: left alone, the HTML stays as it was.
        record.htmlContent = sig && !fieldChanged(form, 'text') ? sig.htmlContent : textToHtml(record.text);
        delete record.text;
        done(await client.call('em.saveSignature', record));
      },
    });
  }

  function open() {
    const list = h('div.record-list', { role: 'list' });
    const draw = (answer) => {
      clear(list);
      const sigs = signatureList(answer);
      if (!sigs.length) list.append(h('p', t('没有签名')));
      for (const s of sigs) {
        list.append(
          h(
            'div.record-row',
            { role: 'listitem', dataset: { signature: s.id } },
            h('div.record-text', h('strong', s.name || s.id), h('span', htmlToText(s.htmlContent).slice(0, 120))),
            h('button', { type: 'button', onclick: () => edit(s, draw) }, t('编辑')),
            deleteButton(app, t('删除签名'), t('删除签名“{name}”？', { name: s.name }), async () => draw(await client.call('em.deleteSignature', { id: s.id }))),
          ),
        );
      }
    };
    openDialog({ t, title: t('签名与模板'), wide: true, body: list, buttons: [{ label: t('新建签名'), primary: true, onclick: () => edit(null, draw) }] });
    app.notifier.run(list, async () => draw(await client.call('em.signaturesAndTemplates')));
  }

  return { open };
}
