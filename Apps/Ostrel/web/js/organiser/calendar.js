// Calendar events: the list ("em.events"), add, edit and delete
// ("em.saveEvent", "em.deleteEvent").

import { clear, h } from '../core/dom.js';
import { longDate } from '../core/format.js';
import { formDialog, openDialog } from '../shell/dialog.js';
import { deleteButton, readRecord, recordForm } from './record-form.js';
import { rsvpLabel } from '../mail/invite.js';

const FIELDS = [
  { name: 'title', label: '标题' },
  { name: 'location', label: '地点' },
  { name: 'startSec', label: '开始', type: 'datetime' },
  { name: 'endSec', label: '结束', type: 'datetime' },
  { name: 'reminderMin', label: '提前提醒（分钟）', type: 'number' },
  { name: 'attendees', label: '参与者' },
  { name: 'color', label: '颜色', type: 'color' },
  { name: 'description', label: '说明', type: 'textarea' },
];

export const eventList = (answer) => (Array.isArray(answer) ? answer : (answer && (answer.events || answer.items)) || []);

export function mountCalendar(app) {
  const { client, t } = app;

  function edit(event, done) {
    const now = Math.floor(Date.now() / 3600000 + 1) * 3600;
    const form = recordForm(FIELDS, event || { startSec: now, endSec: now + 3600, reminderMin: 15, color: '#2563eb' }, t);
    formDialog({
      t,
      notifier: app.notifier,
      title: event ? t('编辑日程') : t('新建日程'),
      body: form,
      save: async () => {
        const record = readRecord(form, FIELDS, event ? { id: event.id, uid: event.uid, organizer: event.organizer, status: event.status, rsvp: event.rsvp } : {});
        if (!record.title.trim()) throw new Error(t('标题不能为空'));
        if (record.endSec && record.startSec && record.endSec < record.startSec) throw new Error(t('结束时间早于开始时间'));
        done(eventList(await client.call('em.saveEvent', record)));
      },
    });
  }

  function open() {
    const list = h('div.record-list', { role: 'list' });
    const draw = (events) => {
      clear(list);
      if (!events.length) list.append(h('p', t('没有日程')));
      for (const ev of events.slice().sort((a, b) => a.startSec - b.startSec)) {
        list.append(
          h(
            'div.record-row',
            { role: 'listitem', dataset: { event: ev.id } },
            h('span.swatch', { style: `background:${ev.color || '#2563eb'}` }),
            h('div.record-text', h('strong', ev.title || t('(无标题)')), h('span', [`${longDate(ev.startSec)} – ${longDate(ev.endSec)}`, ev.location, ev.status === 'CANCELLED' ? t('已取消') : '', ev.rsvp ? rsvpLabel(ev.rsvp, t) : ''].filter(Boolean).join(' · '))),
            h('button', { type: 'button', onclick: () => edit(ev, draw) }, t('编辑')),
            deleteButton(app, t('删除日程'), t('删除日程“{name}”？', { name: ev.title }), async () => draw(eventList(await client.call('em.deleteEvent', { id: ev.id })))),
          ),
        );
      }
    };
    openDialog({ t, title: t('日历日程'), wide: true, body: list, buttons: [{ label: t('新建日程'), primary: true, onclick: () => edit(null, draw) }] });
    app.notifier.run(list, async () => draw(eventList(await client.call('em.events'))));
  }

  return { open };
}
