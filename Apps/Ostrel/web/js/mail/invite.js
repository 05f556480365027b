// A calendar invitation in the reader, answered with "em.respondInvite"
// (the store records the answer, adding the event to the calendar when it
// is not there yet or moving it to a newer version of the invitation;
// nothing is sent to the organiser, and the card says so).
// The invitation as read says nothing of the user's answer: that is the
// calendar's event the store names for this very version of it
// (answerEventId), once the user has given one. One that takes no answer
// (a cancellation, an attendee's reply, a published calendar, an older
// version) shows the store's reason (noAnswerReason) and no answer
// buttons. The organiser's cancellation offers one action when the store
// names the calendar's event it may mark cancelled (cancelEventId): that
// mark, with the time kept and nothing sent ("em.respondInvite" with the
// answer "CANCELLED"); otherwise the store's note says why it may not.

import { h } from '../core/dom.js';
import { longDate } from '../core/format.js';

const ANSWERS = [
  ['ACCEPTED', '接受'],
  ['TENTATIVE', '暂定'],
  ['DECLINED', '拒绝'],
];

// The answer as the user reads it.
export const RSVP_LABELS = { ACCEPTED: '已接受', TENTATIVE: '暂定', DECLINED: '已拒绝', 'NEEDS-ACTION': '待答复' };
export const rsvpLabel = (rsvp, t) => t(RSVP_LABELS[rsvp] || rsvp || '');

const GIVEN = new Set(ANSWERS.map(([rsvp]) => rsvp));

// The answer the user gave to this version of the invitation of message
// m: the rsvp of the calendar's event the store names for it; '' when
// there is none or it still needs an answer. Another event of the same
// meeting (an earlier version answered) is not this version's answer.
export function givenAnswer(m, events) {
  const event = eventOf(events, m.calendarInvite && m.calendarInvite.answerEventId);
  return event && GIVEN.has(event.rsvp) ? event.rsvp : '';
}

// The calendar's event with the id, as "em.events" lists it; null for none.
function eventOf(events, id) {
  const list = Array.isArray(events) ? events : (events && events.events) || [];
  return (id && list.find((e) => e.id === id)) || null;
}

const answerText = (rsvp, t) => t('当前答复：{rsvp}', { rsvp: rsvp ? rsvpLabel(rsvp, t) : t('尚未答复') });

export function mountInvite(app, m) {
  const { client, t } = app;
  const invite = m.calendarInvite;
  const heading = [
    h('div.error-slot', { role: 'alert', hidden: true }),
    h('h3', '📅 ', invite.title || t('会议邀请')),
    h('div', `${longDate(invite.startSec)} – ${longDate(invite.endSec)}`),
    invite.location ? h('div', `${t('地点')}: ${invite.location}`) : null,
    invite.organizer ? h('div', `${t('组织者')}: ${invite.organizer}`) : null,
  ];
  // Nothing to answer: the store's reason, and no answer buttons.
  if (invite.noAnswerReason) return h('section.invite', { 'aria-label': t('会议邀请'), dataset: { errors: '' } }, heading, h('p.invite-note', t(invite.noAnswerReason)), cancellation(app, m));
  const state = h('span.invite-state', { dataset: { rsvp: '' } }, answerText('', t));
  const card = h(
    'section.invite',
    { 'aria-label': t('会议邀请'), dataset: { errors: '' } },
    heading,
    h(
      'div.invite-buttons',
      ANSWERS.map(([rsvp, label]) =>
        h(
          'button',
          {
            type: 'button',
            dataset: { rsvp },
            'aria-pressed': 'false',
            onclick: (e) =>
              app.notifier.run(e.currentTarget, async () => {
                const answer = await client.callOk('em.respondInvite', { msgId: m.id, rsvp }, { code: 'EINVITE', message: t('无法答复此邀请') });
                // The message drawn again keeps the event that holds it.
                if (answer.eventId) invite.answerEventId = answer.eventId;
                show(answer.rsvp);
              }),
          },
          t(label),
        ),
      ),
      state,
    ),
    // Nothing goes to the organiser: no one may believe otherwise.
    h('p.invite-note', t('你的答复只记录在本机，组织者不会收到通知')),
  );
  function show(rsvp) {
    const given = GIVEN.has(rsvp) ? rsvp : '';
    state.dataset.rsvp = given;
    state.textContent = answerText(given, t);
    for (const b of card.querySelectorAll('button[data-rsvp]')) b.setAttribute('aria-pressed', b.dataset.rsvp === given ? 'true' : 'false');
  }
  // The calendar says whether the user answered; until it does, nothing
  // is claimed.
  client.call('em.events').then(
    (events) => show(givenAnswer(m, events)),
    (error) => app.notifier.showError(card, error),
  );
  return card;
}

// The organiser's cancellation: the one action it offers, or why none.
function cancellation(app, m) {
  const { client, t } = app;
  const invite = m.calendarInvite;
  if (!invite.cancelEventId) return invite.cancelNote ? h('p.invite-note', t(invite.cancelNote)) : null;
  const state = h('span.invite-cancel-state', { dataset: { cancelled: '' } });
  const button = h(
    'button',
    {
      type: 'button',
      dataset: { action: 'applyCancel' },
      onclick: (e) =>
        app.notifier.run(e.currentTarget, async () => {
          const answer = await client.callOk('em.respondInvite', { msgId: m.id, rsvp: 'CANCELLED' }, { code: 'EINVITE', message: t('无法在日历中取消这场会议') });
          show(answer.events);
        }),
    },
    t('在日历中标为已取消'),
  );
  const part = h('div.invite-cancel', button, state, h('p.invite-note', t('只改动本机日历，组织者不会收到通知')));
  // What the calendar holds decides what is shown; until it answers,
  // nothing is claimed.
  function show(events) {
    const event = eventOf(events, invite.cancelEventId);
    const cancelled = Boolean(event) && event.status === 'CANCELLED';
    state.dataset.cancelled = cancelled ? 'true' : '';
    state.textContent = cancelled ? t('日历中的这场会议已标为取消') : '';
    button.hidden = cancelled;
  }
  client.call('em.events').then(show, (error) => app.notifier.showError(part, error));
  return part;
}
