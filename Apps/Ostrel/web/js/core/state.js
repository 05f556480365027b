// The page's one state object and its change events. Views read the state
// and subscribe to the topics they draw; actions write it and emit.

export function createStore(initial) {
  const state = initial;
  const topics = new Map();
  return {
    state,
    on(topic, listener) {
      if (!topics.has(topic)) topics.set(topic, new Set());
      topics.get(topic).add(listener);
      return () => topics.get(topic).delete(listener);
    },
    emit(topic, detail) {
      for (const listener of topics.get(topic) || []) listener(detail);
    },
  };
}
