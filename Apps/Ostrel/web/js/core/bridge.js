// The command client: every page command goes through call(), which hands
// it to the native bridge (window.zorva.invoke) and turns a rejection into
// a CommandError with the bridge's code. Nothing here swallows an error:
// callers show it where the user acted (notify.js).

export class CommandError extends Error {
  constructor(method, code, message) {
    super(message || code || 'error');
    this.name = 'CommandError';
    this.method = method;
    this.code = code || 'EFAIL';
  }
}

// invoke(method, args) -> Promise; defaults to the native bridge.
export function createClient(invoke) {
  const send = invoke || ((method, args) => window.zorva.invoke(method, args));
  const listeners = new Set();

  async function call(method, args) {
    for (const listener of listeners) listener({ method, phase: 'start' });
    try {
      const result = await send(method, args || {});
      for (const listener of listeners) listener({ method, phase: 'end' });
      return result;
    } catch (e) {
      const error = e instanceof CommandError ? e : new CommandError(method, e && e.code, e && e.message);
      for (const listener of listeners) listener({ method, phase: 'error', error });
      throw error;
    }
  }

  // A command whose answer is missing or reports {ok:false,error} fails the
  // same way as a rejected one: with the answer's error, else the caller's
  // `failure` {code, message}.
  async function callOk(method, args, failure = {}) {
    const result = await call(method, args);
    if (result !== null && result !== undefined && result.ok !== false) return result;
    throw new CommandError(method, failure.code || 'EFAIL', (result && result.error) || failure.message || method);
  }

  return {
    call,
    callOk,
    // (event {method, phase, error}) for busy indicators and tests.
    watch(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}
