// The shell's event system: listen to application and window events, emit to other listeners.
(function () {
  const internals = window.__PLOMIRA_INTERNALS__;
  const handlers = new Map(); // event id -> callback id

  function listen(event, handler, options) {
    const target = (options && options.target) || { kind: 'Any' };
    const callback = internals.transformCallback(handler, false);
    return internals.invoke('plugin:event|listen', { event: event, target: target, handler: callback }).then(
      (eventId) => {
        handlers.set(eventId, callback);
        return () => unlisten(event, eventId);
      },
      (reason) => {
        internals.unregisterCallback(callback);
        throw reason;
      },
    );
  }

  function once(event, handler, options) {
    let stop = null;
    const done = listen(
      event,
      (message) => {
        if (stop) stop();
        else done.then((f) => f());
        handler(message);
      },
      options,
    );
    return done.then((f) => (stop = f));
  }

  function unregisterListener(event, eventId) {
    const callback = handlers.get(eventId);
    if (callback !== undefined) internals.unregisterCallback(callback);
    handlers.delete(eventId);
  }

  function unlisten(event, eventId) {
    unregisterListener(event, eventId);
    return internals.invoke('plugin:event|unlisten', { event: event, eventId: eventId });
  }

  function emit(event, payload) {
    return internals.invoke('plugin:event|emit', { event: event, payload: payload });
  }

  function emitTo(target, event, payload) {
    const to = typeof target === 'string' ? { kind: 'AnyLabel', label: target } : target;
    return internals.invoke('plugin:event|emit_to', { target: to, event: event, payload: payload });
  }

  Object.defineProperty(internals, 'event', {
    value: Object.freeze({ listen, once, unlisten, emit, emitTo, unregisterListener }),
    enumerable: true,
    writable: false,
    configurable: false,
  });
})();
