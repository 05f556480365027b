// A message's attachments in the reader: save into the attachments folder
// ("em.saveAttachment"), save under a chosen name ("em.saveAttachmentAs")
// and save all into a chosen folder ("em.saveAllAttachments"); a saved
// file can be shown in its folder ("app.reveal").

import { h } from '../core/dom.js';
import { size } from '../core/format.js';

export function mountAttachments(app, m) {
  const { client, t } = app;
  const list = (m.attachments || []).filter((a) => !a.isInline || !a.contentId);
  if (!list.length) return null;
  const region = h('section.attachments', { 'aria-label': t('附件'), dataset: { errors: '' } });

  async function save(a) {
    const answer = await client.call('em.saveAttachment', { msgId: m.id, attachmentId: a.id });
    app.actions.savedFile(t('已保存到 {path}', { path: answer.path }), answer.path);
  }
  async function saveAs(a) {
    const answer = await client.call('em.saveAttachmentAs', { msgId: m.id, attachmentId: a.id, fileName: a.fileName });
    if (answer.cancelled) return;
    app.actions.savedFile(t('已保存到 {path}', { path: answer.path }), answer.path);
  }
  async function saveAll() {
    const answer = await client.call('em.saveAllAttachments', { msgId: m.id });
    if (answer.cancelled) return;
    app.actions.savedFile(t('已保存 {n} 个附件到 {path}', { n: answer.savedCount, path: answer.dir }), answer.dir);
  }
  const { onClick } = app.notifier;

  region.append(
    h('div.error-slot', { role: 'alert', hidden: true }),
    h(
      'div.attach-head',
      h('span', t('{n} 个附件', { n: list.length })),
      list.length > 1 ? h('button.link', { type: 'button', dataset: { action: 'saveAll' }, onclick: onClick(saveAll) }, t('全部保存')) : null,
    ),
    h(
      'ul.attach-list',
      list.map((a) =>
        h(
          'li.attachment',
          { dataset: { attachment: a.id } },
          h('span.attach-icon', { 'aria-hidden': 'true' }, '📄'),
          h('span.attach-name', { title: a.mimeType }, a.fileName || t('(未命名)')),
          h('span.attach-size', size(a.sizeBytes)),
          h('button.link', { type: 'button', dataset: { action: 'save' }, onclick: onClick(() => save(a)) }, t('保存')),
          h('button.link', { type: 'button', dataset: { action: 'saveAs' }, onclick: onClick(() => saveAs(a)) }, t('另存为')),
        ),
      ),
    ),
  );
  return region;
}
