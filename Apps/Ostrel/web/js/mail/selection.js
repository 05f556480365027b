// The list's selection: an ordered list of ids, the selected set, the
// focused row (the keyboard's cursor) and the anchor of range selection.
// Plain clicks and arrows select one; Ctrl toggles; Shift extends.

export function createSelection() {
  let order = [];
  let selected = new Set();
  let focus = null;
  let anchor = null;

  const indexOf = (id) => order.indexOf(id);

  function only(id) {
    selected = new Set(id === null ? [] : [id]);
    focus = anchor = id;
  }

  function range(from, to) {
    const a = indexOf(from);
    const b = indexOf(to);
    if (a < 0 || b < 0) return only(to);
    selected = new Set(order.slice(Math.min(a, b), Math.max(a, b) + 1));
    focus = to;
  }

  return {
    get focus() {
      return focus;
    },
    get size() {
      return selected.size;
    },
    has: (id) => selected.has(id),
    // Selected ids in list order.
    ids: () => order.filter((id) => selected.has(id)),

    // The list changed (a page came, rows went): the selection keeps the
    // ids still listed; a focus that left moves to the row now at its place.
    setOrder(ids) {
      const oldIndex = focus === null ? -1 : indexOf(focus);
      order = ids.slice();
      selected = new Set([...selected].filter((id) => order.includes(id)));
      if (focus !== null && !order.includes(focus)) {
        focus = order.length ? order[Math.min(Math.max(oldIndex, 0), order.length - 1)] : null;
        if (focus !== null && selected.size === 0) selected.add(focus);
      }
      if (anchor !== null && !order.includes(anchor)) anchor = focus;
    },

    select(id) {
      only(id);
    },
    toggle(id) {
      if (selected.has(id)) selected.delete(id);
      else selected.add(id);
      focus = anchor = id;
    },
    extendTo(id) {
      range(anchor === null ? id : anchor, id);
    },
    selectAll() {
      selected = new Set(order);
      if (focus === null && order.length) focus = anchor = order[0];
    },
    clear() {
      selected = new Set();
    },

    // Moves the cursor by delta rows (clamped); extend keeps the anchor and
    // selects the range. Returns the new focus.
    move(delta, { extend = false } = {}) {
      if (!order.length) return null;
      const at = focus === null ? (delta > 0 ? -1 : order.length) : indexOf(focus);
      const next = order[Math.min(order.length - 1, Math.max(0, at + delta))];
      if (extend) range(anchor === null ? next : anchor, next);
      else only(next);
      return next;
    },

    // The row to show after the selected rows are gone: the first row
    // below the last selected one, else the one above the first.
    afterRemoval() {
      const picked = order.map((id, i) => (selected.has(id) ? i : -1)).filter((i) => i >= 0);
      if (!picked.length) return focus;
      const below = order.slice(picked[picked.length - 1] + 1).find((id) => !selected.has(id));
      if (below !== undefined) return below;
      const above = order.slice(0, picked[0]).reverse().find((id) => !selected.has(id));
      return above === undefined ? null : above;
    },
  };
}
