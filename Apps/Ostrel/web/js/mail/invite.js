// A calendar invitation in the reader, answered with "em.respondInvite"
// (the store records the answer and rewrites the invitation as a reply).

import { h } from '../core/dom.js';
import { longDate } from '../core/format.js';
import { CommandError } from '../core/bridge.js';

const ANSWERS = [
  ['ACCEPTED', '接受'],
  ['TENTATIVE', '暂定'],
  ['DECLINED', '拒绝'],
];

// The answer as the user reads it.
export const RSVP_LABELS = { ACCEPTED: '已接受', TENTATIVE: '暂定', DECLINED: '已拒绝', 'NEEDS-ACTION': '待答复' };
export const rsvpLabel = (rsvp, t) => t(RSVP_LABELS[rsvp] || rsvp || '');

export function mountInvite(app, m) {
  const { client, t } = app;
  const invite = m.calendarInvite;
  const state = h('span.invite-state', invite.rsvp ? t('当前答复：{rsvp}', { rsvp: rsvpLabel(invite.rsvp, t) }) : '');
  const card = h(
    'section.invite',
    { 'aria-label': t('会议邀请'), dataset: { errors: '' } },
    h('div.error-slot', { role: 'alert', hidden: true }),
    h('h3', '📅 ', invite.title || t('会议邀请')),
    h('div', `${longDate(invite.startSec)} – ${longDate(invite.endSec)}`),
    invite.location ? h('div', `${t('地点')}: ${invite.location}`) : null,
    invite.organizer ? h('div', `${t('组织者')}: ${invite.organizer}`) : null,
    h(
      'div.invite-buttons',
      ANSWERS.map(([rsvp, label]) =>
        h(
          'button',
          {
            type: 'button',
            dataset: { rsvp },
            'aria-pressed': invite.rsvp === rsvp ? 'true' : 'false',
            onclick: (e) =>
              app.notifier.run(e.currentTarget, async () => {
                const answer = await client.call('em.respondInvite', { msgId: m.id, rsvp });
                if (!answer.ok) throw new CommandError('em.respondInvite', 'EINVITE', t('无法答复此邀请'));
                invite.rsvp = answer.rsvp;
                state.textContent = t('当前答复：{rsvp}', { rsvp: rsvpLabel(answer.rsvp, t) });
                for (const b of card.querySelectorAll('[data-rsvp]')) b.setAttribute('aria-pressed', b.dataset.rsvp === answer.rsvp ? 'true' : 'false');
              }),
          },
          t(label),
        ),
      ),
      state,
    ),
  );
  return card;
}
