// The message list's pages: order, stale answers, the end of the list,
// reloading what was loaded, and when the view asks for more.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createPager } from '../../../../Apps/Ostrel/web/js/mail/paging.js';

const items = (from, to) => Array.from({ length: to - from }, (_, i) => ({ id: `m${from + i}` }));
const answer = (list, hasMore, total = 120) => ({ items: list, hasMore, totalMatched: total });

test('pages follow each other and stop at the end', () => {
  const pager = createPager({ pageSize: 50 });
  const first = pager.next();
  assert.deepEqual([first.offset, first.limit], [0, 50]);
  assert.equal(pager.next(), null, 'one page at a time');
  assert.ok(pager.accept(first, answer(items(0, 50), true)));
  const second = pager.next();
  assert.equal(second.offset, 50);
  pager.accept(second, answer(items(50, 100), true));
  const third = pager.next();
  pager.accept(third, answer(items(100, 120), false));
  assert.equal(pager.items.length, 120);
  assert.equal(pager.total, 120);
  assert.equal(pager.hasMore, false);
  assert.equal(pager.next(), null, 'nothing after the end');
});

test('an answer for an older list is dropped', () => {
  const pager = createPager({ pageSize: 10 });
  const old = pager.next();
  pager.reset();
  const current = pager.next();
  assert.equal(pager.accept(old, answer(items(0, 10), true)), false);
  assert.equal(pager.items.length, 0);
  assert.ok(pager.accept(current, answer(items(100, 105), false)));
  assert.deepEqual(pager.items.map((m) => m.id), ['m100', 'm101', 'm102', 'm103', 'm104']);
});

test('a message that shifted into the next page is listed once', () => {
  const pager = createPager({ pageSize: 3 });
  pager.accept(pager.next(), answer(items(0, 3), true));
  // New mail arrived at the top: the next page starts with the old third.
  pager.accept(pager.next(), answer(items(2, 5), true));
  assert.deepEqual(pager.items.map((m) => m.id), ['m0', 'm1', 'm2', 'm3', 'm4']);
});

test('an empty page ends the list even when the store says more', () => {
  const pager = createPager({ pageSize: 5 });
  pager.accept(pager.next(), answer([], true));
  assert.equal(pager.hasMore, false);
});

test('refresh asks for everything loaded again and replaces it', () => {
  const pager = createPager({ pageSize: 50 });
  pager.accept(pager.next(), answer(items(0, 50), true));
  pager.accept(pager.next(), answer(items(50, 70), false));
  const again = pager.refresh();
  assert.deepEqual([again.offset, again.limit], [0, 100]);
  pager.accept(again, answer(items(1, 70), false, 69));
  assert.equal(pager.items.length, 69);
  assert.equal(pager.items[0].id, 'm1');
  assert.equal(pager.total, 69);
});

test('a failed page may be asked again; a failure of an older list changes nothing', () => {
  const pager = createPager({ pageSize: 5 });
  const request = pager.next();
  pager.fail(request);
  assert.deepEqual(pager.next(), { ...request });
  const stale = pager.refresh();
  pager.reset();
  const fresh = pager.next();
  pager.fail(stale);
  assert.equal(pager.next(), null, 'the fresh request is still on its way');
  assert.ok(fresh);
});

test('more is wanted within ten rows of the end', () => {
  const pager = createPager();
  const cases = [
    // scrollTop, viewHeight, scrollHeight, rowHeight, wanted
    [0, 600, 3200, 64, false],
    [2000, 600, 3200, 64, true],
    [1961, 600, 3200, 64, true],
    [1959, 600, 3200, 64, false],
    [0, 600, 500, 64, true],
  ];
  for (const [top, view, height, row, wanted] of cases) assert.equal(pager.nearEnd(top, view, height, row), wanted, `${top}`);
});

test('a local edit patches a row before the next answer', () => {
  const pager = createPager({ pageSize: 5 });
  pager.accept(pager.next(), answer(items(0, 5), false, 5));
  pager.patch('m1', { isRead: true });
  assert.equal(pager.items[1].isRead, true);
});
