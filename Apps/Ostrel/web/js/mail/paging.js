// The message list's pages: "em.queryMessages" is asked for one page at a
// time as the user scrolls. Each new list (folder, search, sort) starts a
// new generation, and an answer for an older generation is dropped, so a
// slow answer never mixes two lists.

export const PAGE_SIZE = 50;

export function createPager({ pageSize = PAGE_SIZE } = {}) {
  let generation = 0;
  let items = [];
  let ids = new Set();
  let total = 0;
  let hasMore = true;
  let inFlight = null;

  function take(list) {
    for (const item of list || []) {
      if (ids.has(item.id)) continue;
      ids.add(item.id);
      items.push(item);
    }
  }

  return {
    get items() {
      return items;
    },
    get total() {
      return total;
    },
    get hasMore() {
      return hasMore;
    },
    get loading() {
      return inFlight !== null;
    },

    // Starts a new list; the requests of the old one become stale.
    reset() {
      generation++;
      items = [];
      ids = new Set();
      total = 0;
      hasMore = true;
      inFlight = null;
    },

    // {generation, offset, limit} of the next page, or null while a page is
    // on its way or when the list is complete.
    next() {
      if (inFlight || !hasMore) return null;
      inFlight = { generation, offset: items.length, limit: pageSize, replace: false };
      return inFlight;
    },

    // The pages loaded so far again from the start (after an action or a
    // sync changed the list), in one request.
    refresh() {
      generation++;
      const loaded = Math.max(pageSize, Math.ceil(items.length / pageSize) * pageSize);
      inFlight = { generation, offset: 0, limit: loaded, replace: true };
      return inFlight;
    },

    // The answer to a request; false (and nothing changes) when the request
    // belongs to an older list.
    accept(request, answer) {
      if (!request || request.generation !== generation) return false;
      inFlight = null;
      const page = (answer && answer.items) || [];
      if (request.replace) {
        items = [];
        ids = new Set();
      }
      take(page);
      total = (answer && answer.totalMatched) || items.length;
      hasMore = !!(answer && answer.hasMore) && page.length > 0;
      return true;
    },

    // A failed request may be asked again.
    fail(request) {
      if (request && request.generation === generation) inFlight = null;
    },

    // Whether the user has scrolled within `rows` rows of the end.
    nearEnd(scrollTop, viewHeight, scrollHeight, rowHeight, rows = 10) {
      return scrollHeight - (scrollTop + viewHeight) <= rowHeight * rows;
    },

    // Local edits after an action, before the list is asked again.
    patch(id, changes) {
      const item = items.find((m) => m.id === id);
      if (item) Object.assign(item, changes);
    },
  };
}
