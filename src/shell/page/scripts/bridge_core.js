// The bridge's core: callbacks, invoke, and file paths as custom-scheme addresses.
(function () {
  const internals = window.__PLOMIRA_INTERNALS__;
  const callbacks = new Map();
  const waiting = [];
  let drainTimer = null;

  function randomId() {
    const id = new Uint32Array(1);
    do {
      window.crypto.getRandomValues(id);
    } while (callbacks.has(id[0]));
    return id[0];
  }

  function transformCallback(callback, once) {
    const id = randomId();
    callbacks.set(id, (data) => {
      if (once) callbacks.delete(id);
      return callback && callback(data);
    });
    return id;
  }

  function unregisterCallback(id) {
    callbacks.delete(id);
  }

  function runCallback(id, data) {
    const callback = callbacks.get(id);
    if (callback) return callback(data);
    console.warn('No callback ' + id + ': the page was probably reloaded while a command ran.');
  }

  // Messages wait until the dispatcher exists, checked every 50 ms and sent in order.
  function drain() {
    if (typeof internals.ipc !== 'function') return;
    clearInterval(drainTimer);
    drainTimer = null;
    while (waiting.length) internals.ipc(waiting.shift());
  }

  function invoke(cmd, args, options) {
    return new Promise((resolve, reject) => {
      const callback = transformCallback((result) => {
        unregisterCallback(error);
        resolve(result);
      }, true);
      const error = transformCallback((reason) => {
        unregisterCallback(callback);
        reject(reason);
      }, true);
      const message = { cmd: cmd, callback: callback, error: error, payload: args === undefined ? {} : args, options: options };
      if (typeof internals.ipc === 'function' && waiting.length === 0) {
        internals.ipc(message);
        return;
      }
      waiting.push(message);
      if (drainTimer === null) drainTimer = setInterval(drain, 50);
    });
  }

  function convertFileSrc(filePath, scheme) {
    const path = encodeURIComponent(filePath);
    return (scheme || __PLOMIRA_ASSET_SCHEME__) + '://localhost/' + path;
  }

  for (const [name, value] of Object.entries({
    transformCallback,
    unregisterCallback,
    runCallback,
    invoke,
    convertFileSrc,
  })) {
    Object.defineProperty(internals, name, { value: value, enumerable: true, writable: false, configurable: false });
  }
})();
