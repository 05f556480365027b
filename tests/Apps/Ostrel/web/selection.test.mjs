// Multi-select in the list: clicks, Ctrl, Shift, the keyboard's cursor,
// and what stays selected when the list changes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createSelection } from '../../../../Apps/Ostrel/web/js/mail/selection.js';

function listOf(n) {
  const s = createSelection();
  s.setOrder(Array.from({ length: n }, (_, i) => `m${i}`));
  return s;
}

test('click selects one, Ctrl toggles, Shift extends from the anchor', () => {
  const s = listOf(6);
  s.select('m1');
  assert.deepEqual(s.ids(), ['m1']);
  s.toggle('m3');
  assert.deepEqual(s.ids(), ['m1', 'm3']);
  s.extendTo('m5');
  assert.deepEqual(s.ids(), ['m3', 'm4', 'm5'], 'Ctrl+click moved the anchor');
  s.extendTo('m2');
  assert.deepEqual(s.ids(), ['m2', 'm3'], 'the range follows the anchor, not the last end');
  assert.equal(s.focus, 'm2');
  s.toggle('m2');
  assert.deepEqual(s.ids(), ['m3']);
});

test('the cursor moves by rows, clamped; with extend it selects the range', () => {
  const s = listOf(4);
  assert.equal(s.move(1), 'm0', 'down from nothing is the first row');
  assert.equal(s.move(1), 'm1');
  assert.equal(s.move(10), 'm3');
  assert.equal(s.move(-1, { extend: true }), 'm2');
  assert.deepEqual(s.ids(), ['m2', 'm3']);
  assert.equal(s.move(-5, { extend: true }), 'm0');
  assert.deepEqual(s.ids(), ['m0', 'm1', 'm2', 'm3']);
  assert.equal(s.move(1), 'm1');
  assert.deepEqual(s.ids(), ['m1'], 'a plain move selects only the new row');
  assert.equal(listOf(3).move(-1), 'm2', 'up from nothing is the last row');
  assert.equal(createSelection().move(1), null);
});

test('a new order keeps the rows still listed; a vanished cursor moves to its place', () => {
  const s = listOf(5);
  s.select('m2');
  s.toggle('m4');
  s.setOrder(['m0', 'm1', 'm2', 'm3', 'm4', 'm5']);
  assert.deepEqual(s.ids(), ['m2', 'm4']);
  s.select('m2');
  s.setOrder(['m0', 'm1', 'm3', 'm4']);
  assert.equal(s.focus, 'm3');
  assert.deepEqual(s.ids(), ['m3']);
  s.select('m4');
  s.setOrder(['m0', 'm1']);
  assert.equal(s.focus, 'm1', 'past the end: the last row');
  s.setOrder([]);
  assert.equal(s.focus, null);
});

test('after removing the selected rows the next row below is shown, else the one above', () => {
  const cases = [
    [['m1'], 'm2'],
    [['m1', 'm2'], 'm3'],
    [['m3', 'm1'], 'm4'],
    [['m4'], 'm3'],
    [['m2', 'm3', 'm4'], 'm1'],
    [['m0', 'm1', 'm2', 'm3', 'm4'], null],
  ];
  for (const [chosen, next] of cases) {
    const s = listOf(5);
    s.select(chosen[0]);
    for (const id of chosen.slice(1)) s.toggle(id);
    assert.equal(s.afterRemoval(), next, chosen.join(','));
  }
});

test('select all and clear', () => {
  const s = listOf(3);
  s.selectAll();
  assert.deepEqual(s.ids(), ['m0', 'm1', 'm2']);
  assert.equal(s.focus, 'm0');
  s.clear();
  assert.equal(s.size, 0);
});
