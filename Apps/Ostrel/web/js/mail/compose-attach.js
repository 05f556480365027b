// The composer's attachments: a file from the native picker
// ("em.pickAttachmentFile") or dropped on the composer, which the page
// reads and stages ("em.stageComposeAttachment"); either answers an
// authorised path that the send carries in "attachmentPaths".

import { CommandError } from '../core/bridge.js';

export const MAX_ATTACHMENT_BYTES = 50 * 1024 * 1024;
export const MAX_ATTACHMENTS = 16;

// Base64 of an ArrayBuffer, in chunks (a spread of megabytes would
// overflow the call stack).
export function bytesToBase64(buffer) {
  const bytes = new Uint8Array(buffer);
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  return btoa(binary);
}

export function createAttachments(app, onChange) {
  const { client, t } = app;
  let list = [];

  function add(entry) {
    if (list.length >= MAX_ATTACHMENTS) throw new CommandError('compose', 'ELIMIT', t('最多添加 {n} 个附件', { n: MAX_ATTACHMENTS }));
    if (!list.some((a) => a.path === entry.path)) list.push(entry);
    onChange(list);
  }

  return {
    add,
    get list() {
      return list;
    },
    set(next) {
      list = next.slice();
      onChange(list);
    },
    remove(path) {
      list = list.filter((a) => a.path !== path);
      onChange(list);
    },
    async pick() {
      const answer = await client.call('em.pickAttachmentFile');
      if (!answer || answer.cancelled) return;
      add({ path: answer.path, fileName: answer.fileName, sizeBytes: answer.sizeBytes });
    },
    async stage(file) {
      if (file.size > MAX_ATTACHMENT_BYTES) throw new CommandError('em.stageComposeAttachment', 'ETOOBIG', '附件超过 50 MB 大小限制');
      const base64Data = bytesToBase64(await file.arrayBuffer());
      const answer = await client.call('em.stageComposeAttachment', { fileName: file.name, base64Data });
      add({ path: answer.path, fileName: answer.fileName, sizeBytes: answer.sizeBytes });
    },
  };
}
